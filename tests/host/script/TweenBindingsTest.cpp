// The tween bindings' border: a Lua error inside a tween callback is logged with its traceback
// and the tween goes on to its end.
#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace {

class TweenBindingsTest : public testing_support::ScriptFixture {};

TEST_F(TweenBindingsTest, AFailingCallbackIsLoggedAndTheTweenGoesOn) {
    Start();
    // The counter rises before the error is raised, so a failing call is counted too. The second
    // move tween runs on the same object for twice as long, which shows whether the failures of
    // the first one disturb it.
    Eval(R"(
        calls, ended = 0, false
        local go = GameObject.new("m")
        GlideTools.Tof(0, 1, 0.1, function(v, last)
            calls = calls + 1
            if last == 0 then error("update failed on purpose") end
        end, Ease.Linear)
        tw = GlideTools.DOLocalMove(go, Vector3.new(1, 0, 0), 0.1,
                                    function() error("completion failed on purpose") end)
        tw:OnUpdate(function() error("per-step failure on purpose") end)
        GlideTools.DOLocalMove(go, Vector3.new(0, 1, 0), 0.2, function() ended = true end)
    )");
    // Twenty frames of 1/60 s make about 0.33 s, beyond the longest tween of 0.2 s. The 0.1 s
    // tween spans about six of them, hence the lower bound of six calls.
    app_.Step(20, 1.0f / 60);
    EXPECT_GE(Eval("return calls").AsInt(), 6) << "every step called back, then the final call";
    EXPECT_TRUE(Eval("return ended").AsBool()) << "a later tween was not disturbed";
    EXPECT_FALSE(Eval("return tw.isActive").AsBool());
    for (const char* what : {"update failed on purpose", "completion failed on purpose",
                             "per-step failure on purpose"}) {
        // One and the same line must have error severity, the message and the traceback; finding
        // them in separate lines is not enough.
        bool traced = false;
        for (const auto& line : log_.Lines()) {
            traced = traced || (line.severity == engine::LogSeverity::Error &&
                                line.text.find(what) != std::string::npos &&
                                line.text.find("stack traceback") != std::string::npos);
        }
        EXPECT_TRUE(traced) << what;
    }
}

}  // namespace
