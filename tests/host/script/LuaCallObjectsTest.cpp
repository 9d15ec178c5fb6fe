/*
 * Tests how scripts create objects, attach Lua scripts to them and add components. The fixture
 * writes a one-object prefab and a small Lua class before starting the host, and each test then
 * drives LuaCall and inspects the returned value, the scene, the log or the error text.
 */
#include "host/script/LuaCallObjects.h"

#include <gtest/gtest.h>

#include <string>

#include "host/script/ScriptFixture.h"

namespace {

class LuaCallObjectsTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Template("Door", R"({"objects": [{"name": "Door"}]})");
        // start stores the value it is given, so a test can see that the parameters arrived.
        Script("View.lua", "View = {}\nfunction View:start(p) self.started = p.n end");
        Start();
    }
    // The Lua error of `lua`, or "" when it ran.
    std::string ErrorOf(const std::string& lua) {
        auto r = Lua().DoString(lua);
        return r.ok ? std::string() : r.error;
    }
};

TEST_F(LuaCallObjectsTest, LoadPrefabAndBindLuaWithAndWithoutScripts) {
    EXPECT_EQ(Eval("return LuaCall.LoadPrefab('Door').name").AsString(), "Door");
    // With an empty script name the object is still created, but the call returns nil because
    // there is no script instance to hand back.
    EXPECT_TRUE(Eval("return LuaCall.LoadPrefab('Door', '', {}) == nil and "
                     "GameObject.Find('Door') ~= nil")
                    .AsBool());
    EXPECT_EQ(Eval("return LuaCall.LoadPrefab('Door', 'View', {n = 7}).started").AsInt(), 7);
    EXPECT_TRUE(Eval("local d = LuaCall.LoadPrefab('Door') return LuaCall.BindLua(d, '', {}) == "
                     "nil and d:GetComponent('LuaBehaviour') == nil")
                    .AsBool());

    EXPECT_TRUE(Eval("return LuaCall.LoadPrefab('Window') == nil").AsBool());
    // No template named Window exists. Loading with and without a script log different messages,
    // so each is counted on its own.
    EXPECT_EQ(Count("LoadPrefab ERROR ====================== \n\n prefabName:        Window"), 1);
    EXPECT_TRUE(Eval("return LuaCall.LoadPrefab('Window', 'View', {}) == nil").AsBool());
    EXPECT_EQ(Count("LoadPrefabWithScript ERROR ====================== \n\n prefabName:        "
                    "Window \n luaFile:        View"),
              1);
}

TEST_F(LuaCallObjectsTest, AddComponentByNameAndByTypeAndBadArguments) {
    EXPECT_TRUE(Eval(R"(local d = LuaCall.LoadPrefab('Door')
        local b = LuaCall.AddComponent(d, "LuaBehaviour")
        local u = LuaCall.AddComponent(d, UpdateListener)
        local n = 0
        u.luaUpdate = function() n = n + 1 end
        counter = function() return n end
        return b == d:GetComponent("LuaBehaviour") and u.gameObject == d and u.enabled
            and u.luaUpdate ~= nil and LuaCall.GetLuaSvrProxyObj().name == "LuaSvrProxy")")
                    .AsBool());
    // Two frames must call luaUpdate exactly twice, once per frame.
    app_.Step(2, 0.1f);
    EXPECT_EQ(Eval("return counter()").AsInt(), 2);

    // Each snippet must fail with a Lua error containing its message. In the destroyed-object case
    // the Lua variable still refers to the object, so the binding has to notice that it is gone.
    const struct {
        const char* lua;
        const char* message;
    } cases[] = {
        {"LuaCall.AddComponent(LuaCall.LoadPrefab('Door'), 'NoSuchThing')",
         "no component type named 'NoSuchThing'"},
        {"LuaCall.AddComponent(LuaCall.LoadPrefab('Door'), {})", "no registered component type"},
        {"LuaCall.BindLua(42, 'View', {})",
         "LuaCall.BindLua: bad argument #1 (GameObject expected"},
        {"local d = LuaCall.LoadPrefab('Door') GameObject.DestroyImmediate(d) LuaCall.BindLua(d, "
         "'View', {})",
         "GameObject object has been destroyed"},
        {"LuaCall.BindLua(LuaCall.LoadPrefab('Door'), 'View', 5)", "bad argument #3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        // The streamed ErrorOf runs the snippet a second time, but only when the check has failed.
        EXPECT_NE(ErrorOf(c.lua).find(c.message), std::string::npos) << ErrorOf(c.lua);
    }
}

}  // namespace
