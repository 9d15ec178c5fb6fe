/*
 * Checks that JSON documents turn into live objects and that a faulty document is rejected as a
 * whole. The fixture registers Mover with its bound fields and installs an asset resolver, and
 * both must be in place before a document is built. Templates go through SceneData::Instantiate
 * and scene documents through SceneData::Build, which match type names, fields, assets and ids.
 * Good input is compared with the resulting components, bad input with the error text and the
 * number of objects in the world.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using engine::GameObject;
using nlohmann::json;

// Carries one field for each kind of value the tests bind, from numbers to a colour, a list,
// references and an asset. JSON keys are matched against the names given to Field in SetUp, and
// speedAtAwake is left unbound so that only Awake writes it.
struct Mover : engine::Component {
    float speed = 0;
    int count = 0;
    bool loop = false;
    std::string label;
    engine::Vector3 offset{};
    engine::Color tint{};
    std::vector<std::string> tags;
    engine::Ref<GameObject> target;
    engine::Ref<engine::Text> caption;
    std::shared_ptr<const engine::Sprite> icon;
    // Seen in Awake: the fields are set before it runs.
    float speedAtAwake = -1;
    // The copy lets a test tell 2.5 from 0, where the field would have been set too late, and from
    // -1, where Awake would not have run.
    void Awake() override { speedAtAwake = speed; }
};

class SceneDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::ComponentRegistry::Register<Mover>("Mover")
            .Field("speed", &Mover::speed)
            .Field("count", &Mover::count)
            .Field("loop", &Mover::loop)
            .Field("label", &Mover::label)
            .Field("offset", &Mover::offset)
            .Field("tint", &Mover::tint)
            .Field("tags", &Mover::tags)
            .Field("target", &Mover::target)
            .Field("caption", &Mover::caption)
            .Field("icon", &Mover::icon);
        // One pixel of four bytes is enough, because the test compares the sprite by pointer and
        // not by content.
        auto texture =
            std::make_shared<engine::Texture2D>("atlas", 1, 1, std::vector<std::uint8_t>(4, 255));
        sprite = std::make_shared<engine::Sprite>("star", texture, engine::Rect{0, 0, 1, 1});
        // The lambda captures this, so TearDown has to remove it before the fixture is destroyed.
        // Name and type must both match; a null result leads to the "missing asset" error.
        engine::SceneData::SetAssetResolver(
            [this](std::string_view name,
                   engine::AssetType type) -> std::shared_ptr<const engine::Asset> {
                if (name == "star" && type == engine::AssetType::Sprite) return sprite;
                return nullptr;
            });
    }
    void TearDown() override { engine::SceneData::SetAssetResolver({}); }

    // The asset name passed here decides what the built root is called: the document says "Root",
    // but the object becomes "Ball(Clone)".
    static engine::TemplateAsset Template(const std::string& text) {
        return engine::TemplateAsset("Ball", json::parse(text));
    }

    engine::App app;
    std::shared_ptr<const engine::Sprite> sprite;
};

// Mover refers to "label" before that object appears in the text, so a reference can be resolved
// only once the later ids are known. A ref alone yields the object, and adding "component" yields
// that object's Text. Label has "rectTransform" in place of "transform", which gives it a
// rectangle.
const char* kBall = R"({"objects": [{
    "name": "Root", "id": "root", "tag": "Ball",
    "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
    "components": [{"type": "Mover", "fields": {
        "speed": 2.5, "count": 3, "loop": true, "label": "hi", "offset": [1, 0, -1],
        "tint": "#FF000080", "tags": ["a", "b"], "target": {"ref": "label"},
        "caption": {"ref": "label", "component": "Text"}, "icon": {"asset": "star"}}}],
    "children": [
        {"name": "Label", "id": "label", "rectTransform": {"sizeDelta": [200, 40]},
         "components": [{"type": "Text", "id": "text", "fields": {"text": "score", "fontSize": 30}}]},
        {"name": "Hidden", "active": false}
    ]}]})";

TEST_F(SceneDataTest, TemplateBuildsObjectsFieldsAndReferences) {
    GameObject* ball = engine::SceneData::Instantiate(Template(kBall));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->name(), "Ball(Clone)");
    EXPECT_EQ(ball->tag(), "Ball");
    EXPECT_EQ(ball->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
    auto* mover = ball->GetComponent<Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->speedAtAwake, 2.5f);
    EXPECT_EQ(mover->count, 3);
    EXPECT_TRUE(mover->loop);
    EXPECT_EQ(mover->label, "hi");
    EXPECT_EQ(mover->offset, (engine::Vector3{1, 0, -1}));
    EXPECT_FLOAT_EQ(mover->tint.r, 1.0f);
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(mover->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(mover->tags, (std::vector<std::string>{"a", "b"}));
    GameObject* label = GameObject::Find("Ball(Clone)/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(mover->target.get(), label);
    EXPECT_EQ(mover->caption.get(), label->GetComponent<engine::Text>());
    EXPECT_EQ(mover->caption->text(), "score");
    EXPECT_EQ(mover->caption->fontSize(), 30);
    EXPECT_EQ(mover->icon, sprite);
    EXPECT_TRUE(label->transform()->isRect());
    GameObject* hidden = ball->transform()->Find("Hidden")->gameObject();
    EXPECT_FALSE(hidden->activeSelf());

    GameObject* parent = GameObject::Create("Holder");
    // The first copy is still in the world and used the same ids, which does not clash, because an
    // id has to be unique only within one document.
    GameObject* placed = engine::SceneData::Instantiate(Template(kBall), parent->transform());
    EXPECT_EQ(placed->transform()->parent(), parent->transform());
}

// The message is a fragment that must occur somewhere in the reported error, so a case need not
// spell out the full text.
struct BadCase {
    const char* name;
    const char* document;
    const char* message;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case name with a
// failing parameter. Without it the struct would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Inherits the fixture's SetUp as well, which the cases about Mover's fields and the missing asset
// depend on.
class SceneDataBadInput : public SceneDataTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SceneDataBadInput, FailsCleanlyWithAClearError) {
    engine::LogCapture capture;
    // Taken before the build and compared at the end, so an object left over from a half-built
    // document would be noticed.
    const std::size_t before = engine::World::ObjectCount();
    engine::BuiltObjects built;
    std::string error;
    // With exceptions switched off, damaged text gives a discarded value instead of a throw. Build
    // then finds no "objects" array in it, which is why DamagedJson and NoObjects expect the same
    // message.
    json document = json::parse(GetParam().document, nullptr, false);
    EXPECT_FALSE(engine::SceneData::Build(document, "scene 'Bad'", built, error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
    // The error reaches the caller through the out parameter and also goes to the log, where the
    // description passed to Build identifies the document.
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "scene 'Bad'"));
    EXPECT_TRUE(built.roots.empty());
    EXPECT_EQ(engine::World::ObjectCount(), before);  // nothing left behind
}

// Each document breaks one rule, so the expected message can come from that rule alone.
// UnknownType puts the fault in a nested child to show that the error gives the full path 'A/B',
// and BadVector supplies two numbers where a position takes three.
INSTANTIATE_TEST_SUITE_P(
    SceneData, SceneDataBadInput,
    ::testing::Values(
        BadCase{"DamagedJson", R"({"objects": [{"name": )", "\"objects\" array"},
        BadCase{"NoObjects", R"({"things": []})", "\"objects\" array"},
        BadCase{"NoName", R"({"objects": [{"id": "x"}]})", "needs a \"name\""},
        BadCase{"UnknownKey", R"({"objects": [{"name": "A", "colour": 1}]})",
                "unknown key 'colour'"},
        BadCase{"UnknownType",
                R"({"objects": [{"name": "A", "children": [{"name": "B",
                    "components": [{"type": "Mvoer"}]}]}]})",
                "object 'A/B': 'Mvoer' is not a registered component type"},
        BadCase{"UnknownField",
                R"({"objects": [{"name": "A", "components": [{"type": "Mover",
                    "fields": {"sped": 1}}]}]})",
                "unknown field 'sped'"},
        BadCase{"WrongKind",
                R"({"objects": [{"name": "A", "components": [{"type": "Mover",
                    "fields": {"speed": "fast"}}]}]})",
                "field 'speed': expected a number"},
        BadCase{"MissingAsset",
                R"({"objects": [{"name": "A", "components": [{"type": "Mover",
                    "fields": {"icon": {"asset": "nothing"}}}]}]})",
                "missing asset 'nothing'"},
        BadCase{"DanglingRef",
                R"({"objects": [{"name": "A", "components": [{"type": "Mover",
                    "fields": {"target": {"ref": "ghost"}}}]}]})",
                "no object with id 'ghost'"},
        BadCase{"DuplicateId",
                R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
                "the id 'x' is used twice"},
        BadCase{"BadVector", R"({"objects": [{"name": "A", "transform": {"position": [1, 2]}}]})",
                "transform position"}));

TEST_F(SceneDataTest, FailedTemplateRunsNoCallbacksAndReturnsNull) {
    engine::LogCapture capture;
    // The first component is valid and only the second is unknown, yet the whole template is
    // refused.
    EXPECT_EQ(engine::SceneData::Instantiate(Template(
                  R"({"objects": [{"name": "A", "components": [{"type": "Mover"},
                      {"type": "Nope"}]}]})")),
              nullptr);
    // Instantiate returns a single object, so a template with two roots is an error even though
    // both are well formed.
    EXPECT_EQ(
        engine::SceneData::Instantiate(Template(R"({"objects": [{"name": "A"}, {"name": "B"}]})")),
        nullptr);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "exactly one top-level object"));
    // Covers both failed calls above: neither may leave an object in the world.
    EXPECT_EQ(engine::World::ObjectCount(), 0u);
}

TEST_F(SceneDataTest, ComponentsByTypeNameAtRunTime) {
    GameObject* go = GameObject::Create("go");
    engine::Component* mover = go->AddComponent("Mover");
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->typeName(), "Mover");
    EXPECT_EQ(go->GetComponent("Mover"), mover);
    engine::LogCapture capture;
    EXPECT_EQ(go->AddComponent("NoSuchType"), nullptr);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "'NoSuchType' is not a registered"));
    EXPECT_NE(go->AddComponent("Image"), nullptr);  // interface types are registered by the App
    // Adding the Image also gave the object a rectangle transform, though it was not created with
    // CreateUi.
    EXPECT_TRUE(go->transform()->isRect());
}

}  // namespace
