/*
 * Exercises scene objects from creation to removal: lifetime, active state, lookup by name,
 * messages, cloning and placement. The Scene fixture gives each test its own App and an empty
 * event list; Tracker components append their callbacks to that shared list, so a test can compare
 * the exact order. Destroy takes effect when a frame ends, so tests call app.Step before they
 * expect the target to be gone. SetParent, SetActive and DestroyImmediate are checked with no step
 * in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/scene/World.h"

namespace {

using engine::App;
using engine::GameObject;
using engine::Object;
using engine::Ref;

std::vector<std::string> g_events;

// Each callback is stored as the label plus its name, which by default gives entries such as
// "t.Awake". The value field plays no part in that; the cloning test sets it to 7 to see that
// plain fields are copied.
struct Tracker : engine::Component {
    std::string label = "t";
    int value = 0;
    void Awake() override { g_events.push_back(label + ".Awake"); }
    void OnEnable() override { g_events.push_back(label + ".OnEnable"); }
    void OnDisable() override { g_events.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_events.push_back(label + ".OnDestroy"); }
};

class Scene : public ::testing::Test {
protected:
    // The list is a global that outlives the fixture, so events left over from an earlier test
    // must be dropped here.
    void SetUp() override { g_events.clear(); }
    App app;
};

TEST_F(Scene, DestroyWaitsForTheEndOfTheFrameAndRefsThenReadGone) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    // Held as a Ref because the component dies during Step, and a raw pointer could not be asked
    // afterwards whether its target still exists.
    Ref<Tracker> tracker = child->AddComponent<Tracker>();
    Ref<GameObject> parentRef = parent;
    const auto id = parentRef.id();
    Object::Destroy(parent);
    Object::Destroy(parent);  // twice is harmless
    EXPECT_TRUE(parentRef);
    EXPECT_TRUE(tracker);
    app.Step(1, 0.1f);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(tracker);  // children and their components go with the parent
    EXPECT_EQ(parentRef.get(), nullptr);
    // The id stays readable after get() has turned null, so an id alone does not tell whether the
    // target is alive.
    EXPECT_EQ(parentRef.id(), id);
    // One OnDisable and one OnDestroy, although Destroy was called twice.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"t.Awake", "t.OnEnable", "t.OnDisable", "t.OnDestroy"}));
    EXPECT_EQ(engine::World::ObjectCount(), 0u);
}

TEST_F(Scene, DestroyImmediateAndComponentDestroy) {
    GameObject* go = GameObject::Create("go");
    Ref<Tracker> tracker = go->AddComponent<Tracker>();
    // Destroying a component is deferred too: GetComponent still finds it until the step, and
    // afterwards the object itself lives on.
    Object::Destroy(tracker.get());
    EXPECT_EQ(go->GetComponent<Tracker>(), tracker.get());
    app.Step(1, 0.1f);
    EXPECT_FALSE(tracker);
    EXPECT_EQ(go->GetComponent<Tracker>(), nullptr);
    EXPECT_TRUE(go->alive());
    engine::LogCapture capture;
    // A transform cannot be removed on its own; the request is refused with a logged error.
    Object::Destroy(go->transform());
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "cannot be destroyed"));
    Ref<GameObject> ref = go;
    // No step follows, so the Ref has to read gone as soon as this call returns.
    Object::DestroyImmediate(go);
    EXPECT_FALSE(ref);
}

TEST_F(Scene, ActiveFlagsFollowTheHierarchy) {
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    parent->SetActive(false);
    auto* tracker = child->AddComponent<Tracker>();
    EXPECT_TRUE(g_events.empty());  // no Awake under an inactive parent
    EXPECT_TRUE(child->activeSelf());
    // activeSelf is the object's own flag, while activeInHierarchy also depends on the parents, so
    // the two differ here.
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(g_events, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    tracker->SetEnabled(false);
    EXPECT_EQ(g_events.back(), "t.OnDisable");
    tracker->SetEnabled(true);
    child->transform()->SetParent(nullptr);
    parent->SetActive(false);
    EXPECT_TRUE(child->activeInHierarchy());  // no longer below it
    engine::LogCapture capture;
    // Allowed, because child is a top-level object by now. It reverses the old relation, which is
    // what makes the next call a request to put child under its own child.
    parent->transform()->SetParent(child->transform());
    child->transform()->SetParent(parent->transform());  // would make a cycle
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "under itself or its child"));
}

TEST_F(Scene, FindByNameAndPathSkipsInactiveObjects) {
    GameObject* canvas = GameObject::Create("Canvas");
    GameObject* panel = GameObject::Create("Panel");
    GameObject* ok = GameObject::Create("Ok");
    panel->transform()->SetParent(canvas->transform());
    ok->transform()->SetParent(panel->transform());
    EXPECT_EQ(GameObject::Find("Ok"), ok);
    EXPECT_EQ(GameObject::Find("Canvas/Panel/Ok"), ok);
    // Without a leading slash a path may start at any depth, so Panel matches below Canvas. A
    // leading slash ties the first name to the top level.
    EXPECT_EQ(GameObject::Find("Panel/Ok"), ok);
    EXPECT_EQ(GameObject::Find("/Panel/Ok"), nullptr);  // Panel is not at the top
    EXPECT_EQ(GameObject::Find("/Canvas/Panel"), panel);
    EXPECT_EQ(canvas->transform()->Find("Panel/Ok"), ok->transform());
    // Only Panel's flag changes, yet Ok is no longer found, because it is now inactive in the
    // hierarchy.
    panel->SetActive(false);
    EXPECT_EQ(GameObject::Find("Ok"), nullptr);
    EXPECT_EQ(GameObject::Find("Missing"), nullptr);
}

TEST_F(Scene, SendMessageReachesHandlersRegisteredByName) {
    struct Receiver : engine::Component {
        std::string got;
        void Awake() override { RegisterMessage("PlatformCallback", &Receiver::OnCallback); }
        // Appends instead of assigning, so a message delivered twice would show up as doubled
        // text.
        void OnCallback(const std::string& value) { got += value; }
    };
    GameObject* target = GameObject::Create("Bridge");
    auto* receiver = target->AddComponent<Receiver>();
    EXPECT_TRUE(GameObject::SendMessage("Bridge", "PlatformCallback", "{\"a\":1}"));
    EXPECT_EQ(receiver->got, "{\"a\":1}");
    engine::LogCapture capture;
    // Both kinds of miss return false: an object without a handler of that name, and a name that
    // no object has.
    EXPECT_FALSE(GameObject::SendMessage("Bridge", "Unknown", "x"));
    EXPECT_FALSE(GameObject::SendMessage("Nobody", "PlatformCallback", "x"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "has no receiver"));
    receiver->RegisterMessage("Throw", [](engine::Component&, const std::string&) {
        throw std::runtime_error("handler broke");
    });
    // True means that a handler was found, not that it succeeded: its exception is caught and
    // logged.
    EXPECT_TRUE(target->SendMessage("Throw", ""));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "handler broke"));
}

TEST_F(Scene, InstantiateCopiesTheTreeWithCloneSuffix) {
    struct Receiver : engine::Component {
        std::string got;
        // The copy needs a handler bound to itself. The checks on got below show that the message
        // reaches the copy and leaves the original's text empty.
        Receiver() { RegisterMessage("Ping", &Receiver::Ping); }
        void Ping(const std::string& v) { got = v; }
    };
    GameObject* original = GameObject::Create("Ball");
    original->transform()->SetLocalPosition({1, 2, 3});
    auto* tracker = original->AddComponent<Tracker>();
    tracker->value = 7;
    original->AddComponent<Receiver>();
    GameObject* child = GameObject::Create("Shadow");
    child->transform()->SetParent(original->transform());
    child->SetActive(false);
    // Drops the original's own Awake and OnEnable, so the list compared below holds just the
    // copy's callbacks.
    g_events.clear();

    GameObject* copy = Object::Instantiate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Ball(Clone)");
    EXPECT_EQ(copy->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
    ASSERT_NE(copy->GetComponent<Tracker>(), nullptr);
    EXPECT_NE(copy->GetComponent<Tracker>(), tracker);
    EXPECT_EQ(copy->GetComponent<Tracker>()->value, 7);
    EXPECT_EQ(g_events, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
    ASSERT_EQ(copy->transform()->childCount(), 1);
    GameObject* childCopy = copy->transform()->GetChild(0)->gameObject();
    // The suffix goes on the root of the copy; the child keeps its name and its inactive flag.
    EXPECT_EQ(childCopy->name(), "Shadow");
    EXPECT_FALSE(childCopy->activeSelf());
    EXPECT_TRUE(copy->SendMessage("Ping", "pong"));
    EXPECT_EQ(copy->GetComponent<Receiver>()->got, "pong");
    EXPECT_TRUE(original->GetComponent<Receiver>()->got.empty());

    GameObject* parent = GameObject::Create("Parent");
    GameObject* placed = Object::Instantiate(original, parent->transform());
    EXPECT_EQ(placed->transform()->parent(), parent->transform());
}

TEST_F(Scene, GetComponentInChildrenSearchesDepthFirst) {
    GameObject* root = GameObject::Create("root");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(a->transform());
    auto* deep = b->AddComponent<Tracker>();
    EXPECT_EQ(root->GetComponentInChildren<Tracker>(), deep);
    // b keeps its own flag but now sits below an inactive object, so the default search skips it.
    // Passing true includes inactive objects.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Tracker>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Tracker>(true), deep);
    // The start object counts as well: root, a and b give 3.
    EXPECT_EQ(root->GetComponentsInChildren<engine::Transform>(true).size(), 3u);
}

TEST_F(Scene, WorldPositionFollowsTheParent) {
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->SetLocalPosition({10, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetLocalEulerAngles({0, 0, 90});
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->SetLocalPosition({1, 0, 0});
    // Scale, then rotation, then translation: (1,0,0) doubles to (2,0,0), turns 90 degrees about z
    // to (0,2,0), and moves to (10,2,0).
    const engine::Vector3 p = child->transform()->position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    child->transform()->SetParent(nullptr, true);
    EXPECT_NEAR(child->transform()->localPosition().y, 2, 1e-4);
}

TEST_F(Scene, RectTransformAnchorsInsideTheParent) {
    GameObject* canvas = GameObject::CreateUi("Canvas");
    auto* canvasRect = static_cast<engine::RectTransform*>(canvas->transform());
    canvasRect->SetSizeDelta({750, 1334});
    GameObject* bar = GameObject::Create("Bar");
    bar->transform()->SetParent(canvas->transform(), false);
    // The new RectTransform takes the place of the plain transform, both in bar->transform() and
    // in the parent's child list.
    engine::RectTransform* rect = bar->AddComponent<engine::RectTransform>();
    EXPECT_EQ(bar->transform(), rect);
    EXPECT_EQ(canvas->transform()->GetChild(0), rect);
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 0});
    rect->SetSizeDelta({-50, 20});
    rect->SetAnchoredPosition({0, 40});
    // The anchors span the parent's full width and none of its height, and sizeDelta is added to
    // that span: 750 - 50 = 700 and 0 + 20 = 20.
    EXPECT_FLOAT_EQ(rect->rect().width, 700);
    EXPECT_FLOAT_EQ(rect->rect().height, 20);
    // Local positions are measured from the canvas centre, so the bottom edge lies at -1334 / 2 =
    // -667 and the anchored offset of 40 is added to it.
    EXPECT_FLOAT_EQ(rect->localPosition().y, -667 + 40);
    EXPECT_EQ(rect->anchoredPosition(), (engine::Vector2{0, 40}));
}

}  // namespace
