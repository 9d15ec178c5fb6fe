/*
 * Checks how pooled instances of prefab templates are handed out, taken back, grouped under hidden
 * containers and released, first from C++ and then through the LuaCall functions that scripts use.
 * An object entered under a template name lies on that name's stack until it is taken out, and a
 * new one is made from the template when the stack has none to give. The pool is one shared
 * instance, so the expected counts follow from the exact order of the calls before them.
 */
#include "host/resources/ObjectPool.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "host/script/ScriptFixture.h"

namespace {

using engine::GameObject;
using host::ObjectPool;

// One instance is two objects, the door and its knob, which matters wherever objects are counted.
constexpr const char* kDoor =
    R"json({"objects": [{"name": "Door", "children": [{"name": "Knob"}]}]})json";
// The injection points at the child through its id "label"; the script then reads it under the
// child's name, as Label.
constexpr const char* kCard = R"json({"objects": [{
  "name": "Card", "rectTransform": {"sizeDelta": [100, 100]},
  "components": [{"type": "LuaBehaviour", "fields": {"injections": [
    {"component": "", "value": {"ref": "label"}}]}}],
  "children": [{"name": "Label", "id": "label", "rectTransform": {}}]}]})json";

class ObjectPoolTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The same door under two names: "c.prefab" has an extension to be cut off for the group
        // name, "Door" has none. "View" is left out on purpose and added later by the test that
        // needs it to be absent first.
        Template("c.prefab", kDoor);
        Template("Door", kDoor);
        Template("Card", kCard);
    }
    ObjectPool& Pool() { return ObjectPool::Instance(); }
    // Counts direct children, so a pooled door adds 1 to its group and its knob nothing.
    int Children(GameObject* object) { return object->transform()->childCount(); }
};

TEST_F(ObjectPoolTest, StacksAreLastInFirstOutAndPreCreateFillsUpToTheCount) {
    GameObject* a = Pool().OutPool("Door");
    GameObject* b = Pool().OutPool("Door");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    Pool().EnterPool("Door", a, false);
    Pool().EnterPool("Door", b, false);
    EXPECT_EQ(Pool().OutPool("Door"), b);
    EXPECT_EQ(Pool().OutPool("Door"), a);

    Pool().EnterPool("Door", a, false);
    const auto before = engine::World::ObjectCount();
    // The count is a target for the stack, not a number to add: a is already pooled, so two new
    // doors bring it to 3. Targets below the present size, even a negative one, change nothing.
    Pool().PreCreate("Door", "", {}, 3, false);
    EXPECT_EQ(Pool().PooledCount("Door"), 3);
    EXPECT_EQ(engine::World::ObjectCount() - before, 2u * 2u);  // two doors with a knob each
    Pool().PreCreate("Door", "", {}, 2, false);
    Pool().PreCreate("Door", "", {}, -1, false);
    EXPECT_EQ(Pool().PooledCount("Door"), 3);
}

TEST_F(ObjectPoolTest, ContainersHideTheGroupsAndSurviveSceneLoads) {
    GameObject* world = Pool().poolContainer();
    GameObject* ui = Pool().uiPoolContainer();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(world->name(), "PrefabPool");
    EXPECT_FALSE(world->activeSelf());
    EXPECT_EQ(world->transform()->position(), (engine::Vector3{10000, 10000, 10000}));
    EXPECT_EQ(ui->name(), "UiPrefabPool");
    EXPECT_TRUE(ui->transform()->isRect());

    // Groups are named by the template's file name.
    EXPECT_EQ(ObjectPool::GroupName("ui/btn_ok.prefab"), "btn_ok");
    // The folders and everything from the first dot on are dropped, so "c.x.y" becomes "c" and not
    // "c.x".
    EXPECT_EQ(ObjectPool::GroupName("a/b/c.x.y"), "c");
    EXPECT_EQ(ObjectPool::GroupName("plain"), "plain");
    // The group "c" is made once under the interface container.
    GameObject* first = Pool().OutPool("c.prefab");
    // Taken out before the first one goes back; otherwise this call would return the first object
    // again and the group would end up with one child.
    GameObject* second = Pool().OutPool("c.prefab");
    Pool().EnterPool("c.prefab", first, true);
    Pool().EnterPool("c.prefab", second, true);
    ASSERT_EQ(Children(ui), 1);
    GameObject* group = ui->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(group->name(), "c");
    EXPECT_EQ(Children(group), 2);
    EXPECT_EQ(group->transform()->GetChild(1)->localPosition(), (engine::Vector3{0, 0, 0}));

    // Destroys the ordinary scene objects, and the step lets destruction due at the end of the
    // frame happen. The containers must outlast both, with the two pooled objects below them.
    engine::World::DestroySceneObjects();
    app_.Step(1, 0.1f);
    EXPECT_TRUE(world->alive());
    EXPECT_EQ(Pool().PooledCount("c.prefab"), 2);
    EXPECT_NE(Pool().OutPool("c.prefab"), nullptr);
}

TEST_F(ObjectPoolTest, DestroyedDoubleAndGoneObjectsNeverReachTwoOwners) {
    GameObject* a = Pool().OutPool("Door");
    GameObject* b = Pool().OutPool("Door");
    Pool().EnterPool("Door", a, false);
    Pool().EnterPool("Door", b, false);
    engine::Object::DestroyImmediate(b);  // destroyed while pooled: a new one is made
    GameObject* out = Pool().OutPool("Door");
    ASSERT_NE(out, nullptr);
    // The result is neither the dead b nor a. The dead entry has been used up, so the stack still
    // holds a and its count is 1.
    EXPECT_NE(out, a);
    EXPECT_EQ(Pool().PooledCount("Door"), 1);

    Pool().EnterPool("Door", a, false);   // already there: held once
    Pool().EnterPool("Other", a, false);  // moved to the other stack
    EXPECT_EQ(Pool().PooledCount("Door"), 0);
    EXPECT_EQ(Pool().PooledCount("Other"), 1);
    // Entering a into its own stack again logs the same line as moving it to "Other", which makes
    // two.
    EXPECT_EQ(Count("was already pooled, moved to this stack"), 2);

    Pool().EnterPool("Door", nullptr, false);
    EXPECT_EQ(Count("the object is gone, nothing entered"), 1);
    EXPECT_EQ(Pool().PooledCount("Door"), 0);

    std::string error;
    EXPECT_EQ(Pool().OutPool("Missing", &error), nullptr);
    EXPECT_NE(error.find("Missing"), std::string::npos);
    // Two objects are asked for, but the failed template is logged once and not once per object.
    Pool().PreCreate("Missing", "", {}, 2, false);
    EXPECT_EQ(Count("预制体路径Missing加载为空"), 1);
}

TEST_F(ObjectPoolTest, ReleaseAllDestroysEverythingAndTheNextUseSetsUpAgain) {
    GameObject* door = Pool().OutPool("Door");
    // References are held instead of plain pointers because they can still be asked whether the
    // object is alive, and for its id, after it was destroyed.
    engine::Ref<GameObject> kept(door);
    Pool().EnterPool("Door", door, false);
    engine::Ref<GameObject> container(Pool().poolContainer());
    ObjectPool::ReleaseAll();
    EXPECT_TRUE(ObjectPool::IsReleased());
    app_.Step(1, 0.1f);
    EXPECT_FALSE(kept.alive());
    EXPECT_FALSE(container.alive());

    GameObject* fresh = Pool().OutPool("Door");
    ASSERT_NE(fresh, nullptr);
    // Compared by id, since a new object may be given the address of the destroyed one.
    EXPECT_NE(fresh->GetInstanceID(), kept.id());
    EXPECT_NE(Pool().poolContainer(), nullptr);
    EXPECT_TRUE(Pool().poolContainer()->alive());
}

TEST_F(ObjectPoolTest, PooledScriptsAreRestartedWithTheirInjectionsAndViewsMadeOnce) {
    Script("main.lua", "calls = {}");
    Script("sample/CardView.lua", R"lua(
        CardView = {}
        function CardView:start(p) calls[#calls + 1] = "start" .. tostring(p.id) end
        function CardView:restart(p) calls[#calls + 1] = "restart" .. tostring(p.id) end
        function CardView:update() end
        function CardView:lateUpdate() end
        function CardView:ondestroy() calls[#calls + 1] = "destroy" end
        function CardView:onAnimEvent(e) end)lua");
    Start();
    // "View" has no template yet, so both PreCreatView calls fail with a log line. The first
    // OutPool names no script and restarts nothing; the other two get the same card and restart it
    // with ids 1 and 2. Destroying obj while it is pooled gives the one "destroy", and entering it
    // again is refused.
    Eval(R"(LuaCall.InitObjectPool()
            LuaCall.PreCreate("Card", "sample.CardView", {id = 0}, 2, true)
            local obj = LuaCall.OutPool("Card")
            first = LuaCall.OutPool("Card", "sample.CardView", {id = 1})
            LuaCall.EnterPool("Card", first.gameObject, true)
            again = LuaCall.OutPool("Card", "sample.CardView", {id = 2})
            view1 = LuaCall.PreCreatView("View", "sample.CardView", {id = 3})
            view2 = LuaCall.PreCreatView("View", "sample.CardView", {id = 4})
            LuaCall.EnterPool("Card", obj, true)
            GameObject.DestroyImmediate(obj)
            LuaCall.EnterPool("Card", obj, true))");
    Template("View", kCard);
    // With the template present, the first call starts the view with id 3. The second finds it,
    // logs that it is skipped and returns the same view, so no start4 appears.
    Eval(R"(view1 = LuaCall.PreCreatView("View", "sample.CardView", {id = 3})
            view2 = LuaCall.PreCreatView("View", "sample.CardView", {id = 4}))");
    EXPECT_EQ(Eval("return table.concat(calls, ',')").AsString(),
              "start0,start0,restart1,restart2,destroy,start3");
    EXPECT_TRUE(Eval("return first == again and again.Label ~= nil and view1 == view2").AsBool());
    EXPECT_EQ(Count("the object is gone, nothing entered"), 1);
    EXPECT_EQ(Count("已存在页面，跳过预创建。View"), 1);
    EXPECT_EQ(Count("预制体路径View加载为空"), 2);

    // Wrong use from a script raises a Lua error that names the function, so these calls bypass
    // Eval, which would count the error as a failure.
    auto r = Lua().DoString(R"(LuaCall.OutPool("Nope"))");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("LuaCall.OutPool: template 'Nope' cannot be loaded"), std::string::npos);
    r = Lua().DoString(R"(LuaCall.EnterPool("Card", 5, true))");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("EnterPool"), std::string::npos);

    Eval("LuaCall.ReleaseObjectPool()");
    app_.Step(1, 0.1f);
    // Three scripts were started and one is already destroyed, which leaves the view and the card
    // that was last taken out. Both get ondestroy, although that card was not put back before the
    // release.
    EXPECT_EQ(Eval("return table.concat(calls, ',')").AsString(),
              "start0,start0,restart1,restart2,destroy,start3,destroy,destroy");
}

}  // namespace
