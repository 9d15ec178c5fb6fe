// The scripts' face of the emoji text, the text effects and the image effects: components
// reached through GameObject:GetComponent under their own class, the "_C".Emoji settings, Lua
// callbacks, argument checks, and the fields that templates carry.

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"
#include "host/script/ScriptFixture.h"
#include "host/widgets/CircleUIImage.h"
#include "host/widgets/EmojiText.h"
#include "host/widgets/GaussianBlur.h"
#include "host/widgets/LetterSpace.h"
#include "host/widgets/TextUnderLine.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UVAnimation.h"

namespace {

// Gives each test a started script environment and cleared emoji settings. The tests create
// components in C++, handle them from Lua and then compare both sides.
class EffectBindings : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        // The image and bundle paths are static members of EmojiText, so values from an earlier
        // test would otherwise still be there. The reset is repeated in TearDown for the tests
        // that follow.
        host::EmojiText::ResetShared();
    }
    void TearDown() override {
        host::EmojiText::ResetShared();
        ScriptFixture::TearDown();
    }
    // Runs a chunk that has to fail and returns its error text. A chunk that succeeds is recorded
    // as a failure here, but the test goes on.
    std::string Error(const std::string& lua) {
        auto r = Lua().DoString(lua);
        EXPECT_FALSE(r.ok) << lua;
        return r.error;
    }
};

TEST_F(EffectBindings, WidgetsArriveUnderTheirOwnClassAndReadTheEmojiSettings) {
    auto* go = engine::GameObject::CreateUi("chat");
    // The component is added before the script below sets _C, so the emoji paths must be read at
    // some later point than its creation.
    go->AddComponent<host::EmojiText>();
    go->AddComponent<host::LetterSpace>();
    auto* ring = engine::GameObject::CreateUi("ring")->AddComponent<host::CircleUIImage>();
    engine::GameObject::CreateUi("group")->AddComponent<host::UIGroupDark>();
    // The script writes the properties through Lua and gathers what it reads back in the global
    // "result", which the later Eval calls can still see. The checks at the end look at the C++
    // objects, which shows that Lua worked on the same components and not on copies.
    Eval(R"(
        _C = {Emoji = {imgPath = "Res/Emoji/{0}.png", abPath = "res/emoji.ab"}}
        local chat = GameObject.Find("chat")
        local t = chat:GetComponent("EmojiText")
        t.text = "hi /101"
        t.fontSize = 30
        chat:GetComponent("LetterSpace").space = 12.5
        local ring = GameObject.Find("ring"):GetComponent("CircleUIImage")
        ring.fill = false; ring.thickness = 7; ring.fillPercent = 0.5; ring.segements = 12
        local dark = GameObject.Find("group"):GetComponent("UIGroupDark")
        dark:SetGroupDark(); dark:SetGroupNormal()
        result = {real = t:getRealText(), size = t.fontSize, inited = dark.isInited,
                  hit = ring:IsRaycastLocationValid(Vector2.new(0, 0)), same = t.gameObject == chat,
                  position = LinePosition.Middle})");
    EXPECT_EQ(Eval("return result.real").AsString(), "hi /101");
    EXPECT_EQ(Eval("return result.size").AsInt(), 30);
    EXPECT_TRUE(Eval("return result.inited").AsBool());
    EXPECT_TRUE(Eval("return result.hit").AsBool());
    // Lua reached the object by two routes, Find and the gameObject of the text, and the two
    // values must compare equal.
    EXPECT_TRUE(Eval("return result.same").AsBool());
    EXPECT_EQ(Eval("return result.position").AsInt(), 1);
    EXPECT_EQ(host::EmojiText::imgPath, "Res/Emoji/{0}.png");
    EXPECT_EQ(host::EmojiText::abPath, "res/emoji.ab");
    // 12.5 can be held exactly in a float, so an exact comparison is fine here.
    EXPECT_EQ(go->GetComponent<host::LetterSpace>()->space(), 12.5f);
    EXPECT_FALSE(ring->fill);
    EXPECT_EQ(ring->thickness, 7);
    EXPECT_EQ(ring->segements, 12);
}

TEST_F(EffectBindings, ClickCallbacksAreLuaFunctionsAndAFailingOneIsLogged) {
    auto* go = engine::GameObject::CreateUi("link");
    go->AddComponent<engine::Text>()->SetText("link");
    auto* line = go->AddComponent<host::TextUnderLine>();
    // The handler counts before it raises its error, so the failing first click is counted too.
    // Reading ClickEvent back must give the very function that was assigned, which lets scripts
    // compare handlers.
    Eval(R"(
        clicks = 0
        local u = GameObject.Find("link"):GetComponent("TextUnderLine")
        u.SupportClick = true
        u.PositionEnum = LinePosition.Top
        function onClick() clicks = clicks + 1; if clicks == 1 then error("first click fails") end end
        u.ClickEvent = onClick
        sameFunction = u.ClickEvent == onClick)");
    EXPECT_TRUE(Eval("return sameFunction").AsBool());
    EXPECT_EQ(line->PositionEnum, host::LinePosition::Top);
    engine::PointerEventData event;
    // The clicks are delivered straight to the component, without the event system. The first one
    // ends in a Lua error that must stay inside the call, or the second would never run and the
    // count would be 1.
    line->OnPointerClick(event);
    line->OnPointerClick(event);
    EXPECT_EQ(Eval("return clicks").AsInt(), 2);
    EXPECT_GE(Count("first click fails"), 1);
    // Assigning nil removes the handler, and the C++ side then holds an empty callback that tests
    // as false.
    Eval(R"(GameObject.Find("link"):GetComponent("TextUnderLine").ClickEvent = nil)");
    EXPECT_FALSE(line->ClickEvent());
}

TEST_F(EffectBindings, BadArgumentsAreRefusedNamingTheOperation) {
    engine::GameObject::CreateUi("ring")->AddComponent<host::CircleUIImage>();
    engine::GameObject::CreateUi("link")->AddComponent<host::TextUnderLine>();
    auto* camera = engine::GameObject::Create("camera");
    camera->AddComponent<host::GaussianBlur>();
    // The three names are globals on purpose: each Error call runs a chunk of its own, which could
    // not see locals from this one.
    Eval(R"(ring = GameObject.Find("ring"):GetComponent("CircleUIImage")
            blur = GameObject.Find("camera"):GetComponent("GaussianBlur")
            link = GameObject.Find("link"):GetComponent("TextUnderLine"))");
    // 0/0 gives NaN and 1/0 gives infinity in Lua. Both are of type number, so a type check alone
    // would let them through; they must be refused by value.
    EXPECT_NE(Error("ring.thickness = 0/0").find("CircleUIImage.thickness"), std::string::npos);
    EXPECT_NE(Error("blur:AnimSetBlurSize(0, 1/0, 1)").find("GaussianBlur.AnimSetBlurSize"),
              std::string::npos);
    EXPECT_NE(Error("ring.sprite = 5").find("Sprite"), std::string::npos);
    // 7 is a valid integer but not a LinePosition, so the enum is checked by value and the error
    // names the enum type.
    EXPECT_NE(Error("link.PositionEnum = 7").find("LinePosition"), std::string::npos);
    EXPECT_FALSE(Error("ring.fillPercent = 'half'").empty());
}

TEST_F(EffectBindings, TemplatesCarryTheWidgetFields) {
    // The panel has an EmojiText of its own, and a Text sits on its child "label". The counts at
    // the end rest on these two. Enum fields are given as numbers, so PositionEnum 1 must arrive
    // as Middle.
    const nlohmann::json document = nlohmann::json::parse(R"({"objects": [{"name": "panel",
        "rectTransform": {"sizeDelta": [100, 100]},
        "components": [
          {"type": "EmojiText", "fields": {"text": "a/101", "fontSize": 26, "alignment": 4}},
          {"type": "LetterSpace", "fields": {"space": 8}},
          {"type": "TextUnderLine", "fields": {"SupportClick": true, "PositionEnum": 1,
                                               "LineHeight": 3}},
          {"type": "UIGroupDark"}],
        "children": [{"name": "label", "components": [{"type": "Text"}]}, {"name": "ring", "rectTransform": {"sizeDelta": [80, 80]},
          "components": [{"type": "CircleUIImage", "fields": {"fillPercent": 0.25,
            "fill": false, "thickness": 6, "segements": 40, "color": "#FF8000FF"}},
            {"type": "MeshRenderer"},
            {"type": "UVAnimation", "fields": {"uvOffsetSpeed": [0.5, 0], "pauseTimer": true}},
            {"type": "GaussianBlur", "fields": {"gaussianBlurShader": "Frame/Effect/GaussianBlur",
                                               "BlurSize": 2}}]}]}]})");
    auto asset = std::make_shared<engine::TemplateAsset>("panel", document);
    engine::GameObject* panel = engine::SceneData::Instantiate(*asset);
    ASSERT_NE(panel, nullptr);
    auto* emoji = panel->GetComponent<host::EmojiText>();
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(emoji->getRealText(), "a/101");
    EXPECT_EQ(emoji->fontSize(), 26);
    EXPECT_EQ(panel->GetComponent<host::LetterSpace>()->space(), 8);
    auto* line = panel->GetComponent<host::TextUnderLine>();
    EXPECT_TRUE(line->SupportClick);
    EXPECT_EQ(line->PositionEnum, host::LinePosition::Middle);
    EXPECT_EQ(line->LineHeight, 3);
    // The ring is a child in the template, so its components are looked up on that child and not
    // on the panel.
    engine::GameObject* ring = panel->transform()->Find("ring")->gameObject();
    auto* circle = ring->GetComponent<host::CircleUIImage>();
    EXPECT_EQ(circle->fillPercent, 0.25f);
    EXPECT_FALSE(circle->fill);
    EXPECT_EQ(circle->segements, 40);
    EXPECT_EQ(ring->GetComponent<host::UVAnimation>()->uvOffsetSpeed, (engine::Vector2{0.5f, 0}));
    auto* blur = ring->GetComponent<host::GaussianBlur>();
    // The template gives the shader as a path, and the field must hold a loaded shader after
    // instantiation. A null one stops the test here.
    ASSERT_TRUE(blur->gaussianBlurShader);
    EXPECT_EQ(blur->BlurSize, 2);
    // The group awoke before its children were active; its first frame records them too.
    auto* dark = panel->GetComponent<host::UIGroupDark>();
    // At this point the one entry is the panel's own EmojiText. The Text of "label" is added
    // during the first frame, which makes two, so the step between the checks is needed.
    EXPECT_EQ(dark->textColorMap.size(), 1u);
    app_.Step(1, 0.02f);
    EXPECT_EQ(dark->textColorMap.size(), 2u);
}

}  // namespace
