// The toolkit's events as scripts join them: a failing Lua handler is reported with its
// traceback, and the other handlers and the button go on.

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "host/script/ScriptFixture.h"

namespace {

class ToolkitBindingsTest : public testing_support::ScriptFixture {};

TEST_F(ToolkitBindingsTest, AFailingClickHandlerIsLoggedAndTheOthersStillRun) {
    Start();
    engine::GameObject* go = engine::GameObject::CreateUi("Button");
    auto* button = go->AddComponent<engine::Button>();
    Eval(R"(
        local b = GameObject.Find("Button"):GetComponent("Button")
        clicks = 0
        b.onClick:AddListener(function() error("click handler fails") end)
        b.onClick:AddListener(function() clicks = clicks + 1 end)
    )");
    button->onClick().Invoke("onClick");
    button->onClick().Invoke("onClick");
    EXPECT_EQ(Eval("return clicks").AsInt(), 2);
    EXPECT_EQ(Count("click handler fails"), 2);
    EXPECT_GE(Count("stack traceback"), 2);

    // An event handle kept by the script is gone with its button: a clear Lua error.
    Eval(R"(event = GameObject.Find("Button"):GetComponent("Button").onClick)");
    engine::Object::DestroyImmediate(go);
    Eval(R"(ok, err = pcall(function() event:Invoke() end))");
    EXPECT_FALSE(Eval("return ok").AsBool());
    EXPECT_NE(Eval("return err").AsString().find("destroyed"), std::string::npos);
}

}  // namespace
