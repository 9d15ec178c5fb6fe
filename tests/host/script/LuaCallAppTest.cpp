/*
 * Checks the application-level calls that scripts make through LuaCall: version texts, settings,
 * logging, the scheduler and quitting. Each test starts in a loaded LoginScene, runs a Lua snippet
 * with Eval and then looks at the host's state, the log or a value returned from Lua. Calls that
 * act over time need frames stepped before their effect can be checked.
 */
#include "host/script/LuaCallApp.h"

#include <string>

#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "host/core/GameMgr.h"
#include "host/scenes/ScenesFixture.h"

namespace scenes_test {
namespace {

using host::GameMgr;
using host::LuaCallApp;

class LuaCallAppTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        Scene("LoginScene", "StartScene",
              R"([{"type": "StartScene", "fields": {"sceneType": 2}}])");
        // Nothing below makes sense without the scene, so a failed load ends the setup.
        ASSERT_TRUE(engine::SceneManager::LoadScene("LoginScene"));
        app_.Step(2);
    }
};

TEST_F(LuaCallAppTest, BuildTimeIsTheMiddleOfTheStampOrZero) {
    EXPECT_EQ(LuaCallApp::BuildTimeOf(""), "0");
    // The first four characters, the year, are skipped and the next eight kept: month 08, day 12,
    // hour 10, minute 10. An empty stamp gives "0".
    EXPECT_EQ(LuaCallApp::BuildTimeOf("20190812101059123"), "08121010");
    GameMgr::Instance().BuildTicks = "";
    EXPECT_EQ(Eval("return LuaCall.GetBuildTime()").AsString(), "0");
}

TEST_F(LuaCallAppTest, VersionStringNamesTheEntranceUnlessDeploy) {
    GameMgr::Instance().BuildTicks = "20190812101059123";
    GameMgr::RunModeData().Entrance = "Deploy";
    const std::string deploy = Eval("return LuaCall.GetVersionStr()").AsString();
    EXPECT_EQ(deploy.rfind("Ver:", 0), 0u) << deploy;
    // The ending is 15 characters long: 7 for " Build:" and 8 for the time.
    EXPECT_EQ(deploy.substr(deploy.size() - 15), " Build:08121010") << deploy;
    GameMgr::RunModeData().Entrance = "Release";
    const std::string release = Eval("return LuaCall.GetVersionStr()").AsString();
    // Any difference beyond the added entrance name would fail, since the whole Deploy text is
    // reused.
    EXPECT_EQ(release, deploy + " (Release)");
}

TEST_F(LuaCallAppTest, QueriesAndSettingsReachTheHost) {
    EXPECT_EQ(Eval("return LuaCall.GetRunMode()").AsString(), "FileSystem");
    EXPECT_EQ(Eval("return LuaCall.GetPlatform()").AsInt(), GameMgr::Instance().Platform);
    Eval(R"(LuaCall.SetCurrentScene("Hall"))");
    EXPECT_EQ(GameMgr::Instance().CurrentUIScene, "Hall");
    Eval("LuaCall.SetQualityLevel(4)");
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 4);
    EXPECT_NE(LinesWith("SetQualityLevel:4"), "");
    Eval("LuaCall.setMultiTouchEnabled(false)");
    EXPECT_FALSE(engine::Input::multiTouchEnabled());
    Eval("LuaCall.setMultiTouchEnabled(true)");
    // The level depends on the machine's network, so the test accepts the range 0 to 2 and no
    // fixed value.
    const auto level = Eval("return LuaCall.AppNetLevel()").AsInt();
    EXPECT_TRUE(level >= 0 && level <= 2) << level;
}

TEST_F(LuaCallAppTest, LogLinesAreWrittenAsTheyStand) {
    // The braces stay as written because these calls do no formatting, and a number is accepted as
    // text.
    Eval(
        R"(LuaCall.Log("plain {0}"); LuaCall.Log("net", "tagged"); LuaCall.Warning("w1"); LuaCall.Error(42))");
    EXPECT_TRUE(log_.Contains("plain {0}"));
    EXPECT_TRUE(log_.Contains("tagged"));
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Warning, "w1"));
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, "42"));
}

TEST_F(LuaCallAppTest, SchedulerRunsNamedCallsUntilStopped) {
    Eval(R"(
        ticks = 0
        LuaCall.SchedulerCreate("tick", 0.1, -1, 0.1, function() ticks = ticks + 1 end)
    )");
    // 30 frames of 0.05 s make 1.5 s, room for about 15 calls at 0.1 s apart. Asking for 10 leaves
    // slack for the delay and for rounding.
    app_.Step(30, 0.05f);
    const auto first = Eval("return ticks").AsInt();
    EXPECT_GE(first, 10);
    Eval(R"(LuaCall.SchedulerStop("tick"))");
    app_.Step(30, 0.05f);
    EXPECT_EQ(Eval("return ticks").AsInt(), first);
    Eval(R"(
        LuaCall.SchedulerCreate("a", 0, -1, 0.1, function() ticks = ticks + 1 end)
        LuaCall.SchedulerStopAll()
    )");
    app_.Step(10, 0.05f);
    // The call was created and stopped within one snippet, so at most one run is tolerated.
    EXPECT_LE(Eval("return ticks").AsInt(), first + 1);
}

TEST_F(LuaCallAppTest, ExitAppQuitsTheApplication) {
    Eval("LuaCall.ExitApp()");
    // Quitting is given two frames to take effect before the app is asked.
    app_.Step(2);
    EXPECT_TRUE(app_.hasQuit());
    EXPECT_NE(LinesWith("Application.Quit();"), "");
}

}  // namespace
}  // namespace scenes_test
