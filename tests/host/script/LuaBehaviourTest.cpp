/*
 * Checks how a LuaBehaviour ties a scene object to a Lua class table, from binding and injection
 * through updates and events to destruction. Tests write their scripts first, call Start to bring
 * up the Lua state, then load a card template and bind classes to it through LuaCall. The
 * generated classes append their life-cycle calls to the global calls, which the tests compare as
 * one joined text, next to counts of log lines. Since main.lua creates that global, it has to be
 * in place before Start.
 */
#include "host/script/LuaBehaviour.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/GameObject.h"
#include "host/script/LuaMgr.h"
#include "host/script/ScriptFixture.h"

namespace {

using host::LuaBehaviour;
using host::LuaMgr;

// A class table that records each life-cycle call in the global `calls` as
// "<class>:<function>[:<initParam.id>]", and counts its updates on itself.
std::string ClassScript(const std::string& cls, bool withUpdate = true) {
    std::string s = cls + " = {}\n";
    // An entry gets the id as a suffix just when the init table carries one: a start with {id = 1}
    // is recorded as View:start:1, and one with {} as View:start.
    s += "local function rec(self, what, p) calls[#calls + 1] = self.classname .. ':' .. what .. "
         "(p and p.id and (':' .. tostring(p.id)) or '') end\n";
    // start sets the update counter to zero but restart leaves it alone, so a count survives a
    // rebind of the same class.
    s += "function " + cls + ":start(p) self.updates = 0; rec(self, 'start', p) end\n";
    s += "function " + cls + ":restart(p) rec(self, 'restart', p) end\n";
    // Leaving the function out produces a class that fails once updates are switched on.
    if (withUpdate) s += "function " + cls + ":update() self.updates = self.updates + 1 end\n";
    s += "function " + cls + ":lateUpdate() self.late = (self.late or 0) + 1 end\n";
    s += "function " + cls + ":ondestroy() rec(self, 'ondestroy') end\n";
    s += "function " + cls + ":onAnimEvent(e) rec(self, 'anim:' .. e) end\n";
    return s;
}

// A card: Label (with an UpdateListener), Icon and Badge, wired in that order; the Badge entry
// asks for a Text that Badge does not have.
constexpr const char* kCard = R"json({"objects": [{
  "name": "Card", "id": "card", "rectTransform": {"sizeDelta": [100, 100]},
  "components": [{"type": "LuaBehaviour", "fields": {"injections": [
    {"component": "UpdateListener", "value": {"ref": "label"}},
    {"component": "GameObject", "value": {"ref": "icon"}},
    {"component": "Text", "value": {"ref": "badge"}}]}}],
  "children": [
    {"name": "Label", "id": "label", "rectTransform": {}, "components": [{"type": "UpdateListener"}]},
    {"name": "Icon", "id": "icon", "rectTransform": {}},
    {"name": "Badge", "id": "badge", "rectTransform": {}}]}]})json";

// Adds the Card template and a main.lua that holds the call record. A test writes its own scripts
// and then calls Start itself.
class LuaBehaviourTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        // The base setup comes first because the template and script helpers used next belong to
        // it.
        ScriptFixture::SetUp();
        Template("Card", kCard);
        Script("main.lua", "calls = {}\nfunction joined() return table.concat(calls, ',') end\n");
    }
    std::string Calls() { return Eval("return joined()").AsString(); }
};

// The class name is the last part of the module name, so a.b.View and c.View are both View. The
// second bind therefore keeps the table and calls restart with the new parameters.
TEST_F(LuaBehaviourTest, RebindingTheSameClassFromAnotherModuleRestartsWithoutReadingIt) {
    Script("a/b/View.lua", ClassScript("View"));
    Start();
    Eval(R"(card = LuaCall.LoadPrefab("Card")
            t1 = LuaCall.BindLua(card, "a.b.View", {id = 1})
            t2 = LuaCall.BindLua(card, "c.View", {id = 2}))");
    EXPECT_EQ(Calls(), "View:start:1,View:restart:2");
    EXPECT_TRUE(Eval("return t1 == t2").AsBool());
    // The message says that the script changed during rebinding. The change of module is reported
    // even though the old table stays in use.
    EXPECT_EQ(Count("重新绑定脚本时，脚本发生变更：a.b.View ==> c.View"), 1);
    EXPECT_EQ(Count("加载lua文件错误"), 0);  // c/View.lua was never asked for
}

// Binding a different class ends the old script before the new one starts, which the order of the
// recorded calls shows.
TEST_F(LuaBehaviourTest, AnotherClassRetiresTheOldScriptAndBindsWithoutInjections) {
    Script("View.lua", ClassScript("View"));
    Script("Other.lua", ClassScript("Other"));
    Start();
    Eval(R"(card = LuaCall.LoadPrefab("Card")
            view = LuaCall.BindLua(card, "View", {})
            other = LuaCall.BindLua(card, "Other", {}))");
    EXPECT_EQ(Calls(), "View:start,View:ondestroy,Other:start");
    EXPECT_EQ(Count("destroy in View"), 1);
    // The retired table keeps the fields it was given. The new table gets none of the injections,
    // though its gameObject and classname are set.
    EXPECT_TRUE(Eval("return view.Label ~= nil and view.Icon ~= nil").AsBool());
    EXPECT_TRUE(Eval("return other.Label == nil and other.Icon == nil").AsBool());
    EXPECT_EQ(Eval("return other.gameObject == card and other.classname").AsString(), "Other");
}

TEST_F(LuaBehaviourTest, UpdatesFollowTheLastBindsOpenUpdate) {
    Script("View.lua", ClassScript("View"));
    Start();
    Eval(R"(card = LuaCall.LoadPrefab("Card")
            view = LuaCall.BindLua(card, "View", {openUpdate = true}))");
    app_.Step(3, 0.1f);
    EXPECT_EQ(Eval("return view.updates").AsInt(), 3);
    EXPECT_EQ(Eval("return view.late").AsInt(), 3);
    // The init table no longer asks for updates, so this rebind switches them off. As restart does
    // not reset the counter, a value still at 3 means that no update ran in the next three frames.
    Eval(R"(LuaCall.BindLua(card, "View", {}))");
    app_.Step(3, 0.1f);
    EXPECT_EQ(Eval("return view.updates").AsInt(), 3);
    EXPECT_FALSE(Eval("return card:GetComponent('LuaBehaviour').isOpenUpdate").AsBool());
}

TEST_F(LuaBehaviourTest, AMissingUpdateIsHarmlessUntilUpdatesAreOnThenFailsEachFrameAlone) {
    Script("Broken.lua", ClassScript("Broken", /*withUpdate=*/false));
    Script("View.lua", ClassScript("View"));
    Start();
    // Two cards share the scene: one whose class lacks update and one that counts its frames. The
    // first is bound without openUpdate, so the missing function is not looked for yet.
    Eval(R"(broken = LuaCall.LoadPrefab("Card")
            LuaCall.BindLua(broken, "Broken", {})
            view = LuaCall.LoadPrefab("Card", "View", {openUpdate = true}))");
    app_.Step(2, 0.1f);
    EXPECT_EQ(Count("no such function update"), 0);
    // Rebinding the same class with openUpdate turns the calls on, and from here each frame fails
    // once for this card.
    Eval(R"(LuaCall.BindLua(broken, "Broken", {openUpdate = true}))");
    app_.Step(3, 0.1f);
    int withTraceback = 0;
    for (const auto& line : log_.Lines()) {
        // Both texts must be in the same log entry, so each failure has to carry its own
        // traceback.
        if (line.text.find("no such function update") != std::string::npos &&
            line.text.find("stack traceback") != std::string::npos)
            ++withTraceback;
    }
    EXPECT_EQ(withTraceback, 3);
    // Two frames before the rebind and three after make 5, so the failing card never cost its
    // neighbour an update.
    EXPECT_EQ(Eval("return view.updates").AsInt(), 5);
}

TEST_F(LuaBehaviourTest, InjectionsPassComponentsOrObjectsAndSkipDestroyedOnes) {
    Script("View.lua", ClassScript("View"));
    Start();
    // Children count from zero, so GetChild(1) is the Icon. It is destroyed before the first bind,
    // leaving the second injection entry pointing at nothing.
    Eval(R"(card = LuaCall.LoadPrefab("Card")
            GameObject.DestroyImmediate(card.transform:GetChild(1).gameObject)
            view = LuaCall.BindLua(card, "View", {}))");
    // The log numbers entries from one, so the Icon is injection[2]. It is skipped with this
    // message, and the entry after it is still handled.
    EXPECT_EQ(Count("gameObject[Card] classname[View] injection[2] null value exists,need remove "
                    "this item."),
              1);
    // Entry 1: the Label's UpdateListener; entry 3: Badge has no Text, so the object itself.
    EXPECT_TRUE(Eval("return view.Label == card.transform:GetChild(0).gameObject:GetComponent("
                     "'UpdateListener')")
                    .AsBool());
    // With the Icon gone, Badge has moved up from index 2 to index 1.
    EXPECT_TRUE(Eval("return view.Badge == card.transform:GetChild(1).gameObject").AsBool());
    EXPECT_TRUE(Eval("return view.Icon == nil").AsBool());
    EXPECT_TRUE(Eval("return view.transform == card.transform").AsBool());
}

// Runs three faulty scripts: one that defines no class, one whose top-level code raises an error
// and one whose start does. The first leaves BindLua returning nil without a log banner; the
// others must be logged with their file name, message and traceback.
TEST_F(LuaBehaviourTest, ChunksWithoutAClassOrThatFailReportAndTheCallerGoesOn) {
    struct Case {
        const char* name;
        const char* script;
        const char* expectLog;  // nullptr: no banner
    };
    const Case cases[] = {
        {"NoClass", "local x = 1", nullptr},
        {"BadChunk", "error('chunk exploded')", "chunk exploded"},
        {"BadStart", "BadStart = {}\nfunction BadStart:start() error('start exploded') end",
         "start exploded"},
    };
    for (const Case& c : cases)
        Script(std::string(c.name) + ".lua", c.script);
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that lines from the previous case cannot satisfy this one.
        log_.Clear();
        // The second result, 'after', is reached just when BindLua returns normally, so it proves
        // that the error did not spread into the calling script.
        const std::string lua = "local t = LuaCall.BindLua(LuaCall.LoadPrefab('Card'), '" +
                                std::string(c.name) + "', {}) return t == nil, 'after'";
        auto r = Lua().DoString(lua);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.results[1].AsString(), "after");
        if (c.expectLog == nullptr) {
            EXPECT_TRUE(r.results[0].AsBool());
            EXPECT_EQ(Count("BindScript ERROR"), 0);
            continue;
        }
        bool banner = false;
        for (const auto& line : log_.Lines()) {
            // The four texts have to occur in one log entry; the result is then gathered over all
            // entries.
            banner |=
                line.text.find("BindScript ERROR") != std::string::npos &&
                line.text.find(std::string("luaFileName:        ") + c.name) != std::string::npos &&
                line.text.find(c.expectLog) != std::string::npos &&
                line.text.find("stack traceback") != std::string::npos;
        }
        EXPECT_TRUE(banner);
    }
    EXPECT_EQ(Calls(), "");
}

TEST_F(LuaBehaviourTest, WithoutALuaStateNothingIsCalledAndNothingFaults) {
    Script("View.lua", ClassScript("View"));
    // No state yet.
    auto* object = engine::GameObject::Create("Loose");
    auto* behaviour = object->AddComponent<LuaBehaviour>();
    // Binding without a Lua state logs that the virtual machine is closed and leaves the behaviour
    // without a script environment.
    behaviour->BindScript("View", {});
    EXPECT_EQ(Count("lua 虚拟机已关闭"), 1);
    EXPECT_FALSE(behaviour->HasScriptEnv());

    // Bound, then the state goes before the object.
    Start();
    Eval(R"(card = LuaCall.LoadPrefab("Card", "View", {openUpdate = true}))");
    auto* card = engine::GameObject::Find("Card");
    ASSERT_NE(card, nullptr);
    // The Ref follows the object without owning it, so after the destruction below it can still be
    // asked whether the object is alive.
    engine::Ref<engine::GameObject> kept(card);
    LuaMgr::Instance().DisposeLua();
    // The shutdown is given a frame to complete before the flag is checked.
    app_.Step(1, 0.1f);
    ASSERT_TRUE(LuaMgr::IS_LUA_DISPOSE);
    app_.Step(2, 0.1f);  // no update calls into a closed state
    // The object outlived the Lua state, so its destruction must manage without calling the
    // script's ondestroy.
    engine::Object::DestroyImmediate(kept.get());
    EXPECT_FALSE(kept.alive());
}

TEST_F(LuaBehaviourTest, TwoObjectsOfOneTemplateHaveTheirOwnClassTables) {
    Script("View.lua", ClassScript("View"));
    Start();
    // With a class name, LoadPrefab returns the bound class table and not the scene object, which
    // is then reached through its gameObject field. The mark set on one table must not show on the
    // other.
    Eval(R"(a = LuaCall.LoadPrefab("Card", "View", {id = 1})
            b = LuaCall.LoadPrefab("Card", "View", {id = 2})
            a.mark = "only a")");
    EXPECT_TRUE(Eval("return a ~= b and b.mark == nil and a.Label ~= b.Label").AsBool());
    EXPECT_EQ(Eval("return a.gameObject.name").AsString(), "Card");
}

// Binds of one script reuse its compiled chunk; each still runs in its own environment, also
// when the chunk's own top-level code binds the same script again, and a changed text is
// compiled anew.
TEST_F(LuaBehaviourTest, BindsOfOneScriptKeepTheirOwnEnvironments) {
    // count belongs to the chunk's own environment, so each bind has its own counter. The nest
    // line loads another card halfway through the chunk, before after and version are defined. It
    // clears the flag first, or the inner run would nest again without end.
    Script("View.lua", R"(count = 0
        View = {}
        function View:start() end
        function View:bump() count = count + 1 return count end
        if _G.nest then _G.nest = false _G.inner = LuaCall.LoadPrefab("Card", "View", {}) end
        function View:after() return "after" end
        View.version = 1)");
    Start();
    Eval(R"(nest = true
            a = LuaCall.LoadPrefab("Card", "View", {})
            b = LuaCall.LoadPrefab("Card", "View", {}))");
    EXPECT_TRUE(Eval("return a ~= nil and b ~= nil and inner ~= nil and a ~= inner").AsBool());
    // After two bumps of a and one of b, the next results are 3, 2 and 1, so 3 * 100 + 2 * 10 + 1
    // = 321. One counter shared by all three would give 4, 5 and 6, or 456.
    EXPECT_EQ(Eval("a:bump() a:bump() b:bump() return a:bump() * 100 + b:bump() * 10 + "
                   "inner:bump()")
                  .AsInt(),
              321);
    // a.after exists although the chunk was interrupted by the nested load, so the outer run
    // carried on to its end. count is nil here because it never reached the globals.
    EXPECT_TRUE(Eval("return a.after and inner.after and b.after and count == nil").AsBool());
    EXPECT_TRUE(Eval("return a.bump ~= b.bump").AsBool());

    // As a hot reload does: the new text, the loader's cached bytes dropped.
    Script("View.lua", "View = {version = 2}\nfunction View:start() end\n");
    // Dropping the loader's cached bytes makes the next load read the changed script.
    host::FileUtils::Instance().RemoveCacheLuaFile("View");
    EXPECT_EQ(Eval("return LuaCall.LoadPrefab('Card', 'View', {}).version").AsInt(), 2);
    // A table that is already bound keeps its old version, since just new loads run the new text.
    EXPECT_EQ(Eval("return a.version").AsInt(), 1);
}

TEST_F(LuaBehaviourTest, AnimationEventsAndDestructionReachTheScript) {
    Script("View.lua", ClassScript("View"));
    Start();
    // card is the class table here. The second card has no script, so its event must vanish
    // without an error or a recorded call.
    Eval(R"(card = LuaCall.LoadPrefab("Card", "View", {})
            LuaCall.LoadPrefab("Card"):GetComponent("LuaBehaviour"):onAnimEvent("ignored")
            local b = card.gameObject:GetComponent("LuaBehaviour")
            b:onAnimEvent("hit")
            assert(b.classname == "View" and b.bindedLuaFile == "View")
            GameObject.Destroy(card.gameObject))");
    // The destruction happens with this frame, and ondestroy is recorded then.
    app_.Step(1, 0.1f);
    EXPECT_EQ(Calls(), "View:start,View:anim:hit,View:ondestroy");
    EXPECT_EQ(Count("destroy in View"), 1);
    // The class table outlives its object, so Lua can still reach it, but reading the name through
    // it raises an error.
    auto r = Lua().DoString("return card.gameObject.name");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("destroyed"), std::string::npos);
}

}  // namespace
