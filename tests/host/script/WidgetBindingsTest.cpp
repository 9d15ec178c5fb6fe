// The widgets' Lua face: callbacks that fail are reported with their traceback and the widget
// goes on; animation events reach Lua callbacks through the engine's send-message call; bad
// arguments get the binding's error naming the operation.
#include <string>

#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "engine/scene/GameObject.h"
#include "host/widgets/UIDrag.h"

namespace {

class WidgetBindings : public testing_support::ScriptFixture {};

TEST_F(WidgetBindings, AFailingLuaCallbackIsLoggedWithItsTracebackAndTheOthersRun) {
    Start();
    // The chunk's plain names are Lua globals, so the later Eval calls can still read `moved`.
    // `removable` is held in a variable because removal needs the same function value that was
    // added; a second `function() end` would be a different one.
    Eval(R"lua(
        pad = GameObject.new("Pad")
        drag = LuaCall.AddComponent(pad, "UIDrag")
        moved = {}
        local function broken(d) error("drag handler broke") end
        drag:AddDelegate(broken)
        drag:AddDelegate(function(d) moved[#moved + 1] = d.x .. "," .. d.y end)
        removable = function() end
        drag:AddDelegate(removable)
        drag:RemoveDelegate(removable)
    )lua");
    auto* drag = engine::GameObject::Find("Pad")->GetComponent<host::UIDrag>();
    ASSERT_NE(drag, nullptr);
    // Three functions were added and one removed, which leaves the failing handler and the
    // recording one. Failing does not come into it yet, as no event has been sent.
    EXPECT_EQ(drag->delegateCount(), 2) << "RemoveDelegate(fn) removed that function";
    drag->OnDragEvent({3, -4});
    drag->OnDragEvent({1, 2});
    // The failing handler was added first, yet the recorder behind it sees both events. The ".0"
    // comes from Lua, which prints whole floats that way, so the coordinates arrive as floats and
    // not as integers.
    EXPECT_EQ(Eval("return table.concat(moved, ' ')").AsString(), "3.0,-4.0 1.0,2.0");
    // One line per event: a handler that failed stays registered and is called again for the next
    // drag.
    EXPECT_EQ(Count("drag handler broke"), 2);
    EXPECT_GE(Count("stack traceback"), 2);
}

TEST_F(WidgetBindings, AnimationEventsReachLuaThroughSendMessage) {
    Start();
    Eval(R"lua(
        actor = GameObject.new("Actor")
        relay = LuaCall.AddComponent(actor, "AnimEventListener")
        heard = {}
        relay.animEventFun = function(name) heard[#heard + 1] = name end
        fonts = LuaCall.AddComponent(actor, "FontGeter")
        fonts.fontTagList = {"title"}
    )lua");
    engine::GameObject* actor = engine::GameObject::Find("Actor");
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->SendMessage("onAnimEvent", "attack"));
    EXPECT_EQ(Eval("return table.concat(heard, ' ')").AsString(), "attack");
    // Lua's == must hold between the value AddComponent returned and the one fetched afresh.
    EXPECT_EQ(Eval("return actor:GetComponent('AnimEventListener') == relay").AsBool(), true);
    // A tag without a font answers the empty font, never nil.
    EXPECT_EQ(
        Eval("return fonts:getFont('title').isEmpty and fonts:getFont('none') ~= nil").AsBool(),
        true);
}

TEST_F(WidgetBindings, WrongArgumentTypesNameTheOperation) {
    Start();
    // `lua` is run as a statement, so a row may be a call or an assignment; `fragment` is the
    // operation name its error must contain.
    struct Case {
        const char* lua;
        const char* fragment;
    };
    const Case cases[] = {
        {"QRCodeMaker.GenerateQRImageConstantSize({}, 1, 2)", "GenerateQRImageConstantSize"},
        {"TouchEventListener.AddOn(42)", "AddOn"},
        {"LuaCall.AddComponent(GameObject.new('p'), 'PageView'):pageTo('x', true)", "pageTo"},
        {"LuaCall.AddComponent(GameObject.new('b'), 'ExtendScrollBar').fillImg = "
         "GameObject.new('x').transform",
         "ExtendScrollBar.fillImg"},
    };
    for (const Case& c : cases) {
        // A snippet that runs without an error returns the empty text, in which no fragment is
        // found, so the row fails instead of passing unnoticed.
        const std::string message = Eval(std::string("local ok, e = pcall(function() ") + c.lua +
                                         " end) return ok and '' or tostring(e)")
                                        .AsString();
        EXPECT_NE(message.find(c.fragment), std::string::npos) << c.lua << ": " << message;
    }
    // Content too long for a code gives nil and an error line.
    EXPECT_EQ(Eval("return QRCodeMaker.GenerateQRImageConstantSize(string.rep('x', 4000), 64, "
                   "64) == nil")
                  .AsBool(),
              true);
    // The largest QR code holds 2953 bytes, so 4000 letters cannot fit in any size of code.
    EXPECT_EQ(Count("too long for a code"), 1);
}

}  // namespace
