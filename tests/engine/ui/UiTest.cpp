/*
 * Exercises the interface components inside a live engine::App: a Button pressed directly, a JSON
 * template instantiated into a Canvas with Text, Image and Button children, and input scripts
 * whose "button" lines name a scene path. The scripted tests parse text, hand the events to the
 * App and then advance it with Step, so a click shows only after enough simulated time, at 0.05 s
 * a step. Each test constructs its App before it creates objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using engine::GameObject;

TEST(Ui, ButtonPressRunsHandlersOnlyWhenPressable) {
    engine::App app;
    GameObject* go = GameObject::Create("Ok");
    auto* button = go->AddComponent<engine::Button>();
    EXPECT_TRUE(go->transform()->isRect());
    int clicks = 0;
    const int id = button->onClick().AddListener([&] { ++clicks; });
    // This handler runs beside the counting one. Its exception must not leave Press, which still
    // returns true; it turns up as an error in the log.
    button->onClick().AddListener([] { throw std::runtime_error("bad handler"); });
    engine::LogCapture capture;
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "bad handler"));
    button->SetInteractable(false);
    EXPECT_FALSE(button->Press());
    button->SetInteractable(true);
    go->SetActive(false);
    EXPECT_FALSE(button->Press());
    go->SetActive(true);
    button->onClick().RemoveListener(id);
    // Only the throwing handler is left, so this press runs but cannot raise clicks above 1.
    button->Press();
    EXPECT_EQ(clicks, 1);
    // A copy of the object does not carry the handlers added in code.
    GameObject* copy = engine::Object::Instantiate(go);
    EXPECT_EQ(copy->GetComponent<engine::Button>()->onClick().listenerCount(), 0);
}

TEST(Ui, TemplateWithInterfaceComponentsAndTheInputFileButton) {
    engine::App app;
    // 16 bytes are 2 x 2 pixels at four bytes each.
    auto texture = std::make_shared<engine::Texture2D>("bar", 2, 2, std::vector<std::uint8_t>(16));
    auto sprite = std::make_shared<engine::Sprite>("bar", texture, engine::Rect{0, 0, 2, 2});
    engine::SceneData::SetAssetResolver(
        [&](std::string_view name, engine::AssetType) -> std::shared_ptr<const engine::Asset> {
            return name == "bar" ? sprite : nullptr;
        });
    // Some fields test conversions: the three-number color must get alpha 1, and a fillAmount of
    // 1.5 must come out as 1.0.
    engine::TemplateAsset layer("UpgradeLayer", nlohmann::json::parse(R"({"objects": [{
        "name": "Layer", "components": [{"type": "Canvas", "fields": {"sortingOrder": 2}}],
        "children": [
          {"name": "Tip", "components": [{"type": "Text", "fields":
              {"text": "正在检查更新", "color": [1, 0, 0], "fontSize": 24}}]},
          {"name": "Bar", "components": [{"type": "Image", "fields":
              {"sprite": {"asset": "bar"}, "fillAmount": 1.5, "type": 3}}]},
          {"name": "Retry", "components": [{"type": "Button", "fields": {"interactable": true}}]}
        ]}]})"));
    GameObject* root = engine::SceneData::Instantiate(layer);
    // The resolver holds the local sprite by reference, so it is cleared before the first ASSERT,
    // which could leave the test early.
    engine::SceneData::SetAssetResolver({});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetComponent<engine::Canvas>()->sortingOrder(), 2);
    auto* tip = root->GetComponentInChildren<engine::Text>();
    EXPECT_EQ(tip->text(), "正在检查更新");
    EXPECT_EQ(tip->color(), (engine::Color{1, 0, 0, 1}));
    auto* bar = root->GetComponentInChildren<engine::Image>();
    EXPECT_EQ(bar->sprite(), sprite);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
    EXPECT_EQ(bar->type(), engine::Image::Type::Filled);

    int clicks = 0;
    root->GetComponentInChildren<engine::Button>()->onClick().AddListener([&] { ++clicks; });
    std::string error;
    // The path starts with the template's name plus "(Clone)", not with "Layer", the name in the
    // JSON.
    auto events = engine::InputScript::Parse(
        "0.05 button UpgradeLayer(Clone)/Retry\n0.05 button Nowhere/Retry\n", error);
    ASSERT_TRUE(events) << error;
    app.SetInputEvents(*events);
    engine::LogCapture capture;
    app.Step(2, 0.05f);
    EXPECT_EQ(clicks, 1);
    // A missing button is waited for (a dialog may come later), then given up after 10 s.
    EXPECT_FALSE(capture.Contains(engine::LogSeverity::Error, "Nowhere/Retry"));
    // 200 steps of 0.05 s add 10 s to the 0.10 s already run, which takes the wait past its limit.
    app.Step(200, 0.05f);
    EXPECT_TRUE(
        capture.Contains(engine::LogSeverity::Error, "no active object at 'Nowhere/Retry'"));
}

TEST(Ui, InputButtonEventWaitsForItsButtonAndHoldsBackLaterEvents) {
    engine::App app;
    std::string error;
    auto events = engine::InputScript::Parse("0.05 button Dialog/Ok\n0.10 key down A\n", error);
    ASSERT_TRUE(events) << error;
    app.SetInputEvents(*events);
    // Five steps make 0.25 s, well past the key's own time of 0.10 s, so only the waiting button
    // event can be holding it.
    app.Step(5, 0.05f);
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::A));  // held back behind the button

    GameObject* dialog = GameObject::Create("Dialog");
    GameObject* ok = GameObject::Create("Ok");
    ok->transform()->SetParent(dialog->transform());
    auto* button = ok->AddComponent<engine::Button>();
    int clicks = 0;
    button->onClick().AddListener([&] { ++clicks; });
    button->SetInteractable(false);
    app.Step(2, 0.05f);
    EXPECT_EQ(clicks, 0);  // present but not pressable yet

    button->SetInteractable(true);
    // One step is enough for both: the button is pressed and the overdue key event follows it.
    app.Step(1, 0.05f);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(engine::Input::GetKey(engine::KeyCode::A));
}

}  // namespace
