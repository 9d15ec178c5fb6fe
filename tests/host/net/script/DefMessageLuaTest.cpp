/*
 * Moves script messages between Lua tables, their value map and the wire. ConvCsharp fills a
 * message from a table and ConvLua builds a table from it, both guided by the schema registered
 * for the message id, so SetUp registers 50 and 51 before a test converts anything. Several
 * results are checked by chunks run in the Lua state, where integers can be told from floats.
 * Callbacks go from C++ into a Lua function, and faults raised there gather in luaErrors.
 */
#include "host/net/protocol/DefMessage.h"

#include "engine/lua/LuaState.h"
#include "host/net/NetFixture.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"

namespace {

using engine::LogSeverity;
using engine::LuaState;
using engine::LuaTable;
using host::DefMessage;
using host::IoBuffer;
using host::MessagePtr;
using W = host::WireFormat;
using net_test::AddSchema;
using net_test::Content;
using net_test::Reader;

class DefMessageLuaTest : public net_test::NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // child and items refer to schema 51 by its number, so it does not have to exist yet and
        // can be registered just after.
        ASSERT_TRUE(AddSchema(50, 1,
                              {{"id", 1, W::INT},
                               {"delta", 2, W::SYINT},
                               {"big", 3, W::LONG},
                               {"name", 4, W::STRING, 0, "anon"},
                               {"tags", 5, W::STRING_ARRAY},
                               {"nums", 6, W::INT_ARRAY},
                               {"child", 7, W::OBJECT, 0, "", 51},
                               {"items", 8, W::LIST, 0, "", 51}}));
        ASSERT_TRUE(AddSchema(51, 1, {{"n", 1, W::INT}}));
        lua.SetErrorReporter([this](const std::string& e) { luaErrors.push_back(e); });
    }
    LuaTable Eval(const std::string& expr) {
        // A chunk that fails marks the test as failed but still yields an empty table, so the
        // caller goes on.
        auto r = lua.DoString("return " + expr);
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok ? r.results[0].AsTable() : LuaTable();
    }

    LuaState lua;
    std::vector<std::string> luaErrors;
};

TEST_F(DefMessageLuaTest, TableWithEveryFieldTypeRoundTripsThroughTheWire) {
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold; a detour through a
    // double would end in 992. The key ignored is not in the schema, and ver sets an item's
    // version where 1 would apply otherwise.
    LuaTable in = Eval(
        "{ id = 7, delta = -9, big = 9007199254740993, name = '名字', tags = {'a', 'b'},"
        "  nums = {1, 2, 3}, child = { n = 4 }, items = { { n = 1 }, { n = 2, ver = 2 } },"
        "  ignored = true }");
    DefMessage msg(50, 1);
    msg.ConvCsharp(in);
    auto items = msg.GetList("items");
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0]->Ver, 1);
    EXPECT_EQ((*items)[1]->Ver, 2);
    (*items)[1]->Ver = 1;  // the receiver's schema is version 1

    IoBuffer wire(0);
    msg.Gen(wire);
    DefMessage back(50, 1);
    IoBuffer reader = Reader(Content(wire));
    ASSERT_TRUE(back.Parse(reader));
    lua.SetGlobal("out", back.ConvLua(lua));
    auto r = lua.DoString(
        "assert(out.msgId == 50 and math.type(out.msgId) == 'integer')\n"
        "assert(out.id == 7 and math.type(out.id) == 'integer')\n"
        "assert(out.delta == -9)\n"
        "assert(out.big == 9007199254740993 and math.type(out.big) == 'integer')\n"
        "assert(out.name == '名字')\n"
        "assert(#out.tags == 2 and out.tags[2] == 'b')\n"
        "assert(#out.nums == 3 and out.nums[3] == 3 and math.type(out.nums[1]) == 'integer')\n"
        "assert(out.child.n == 4 and out.child.msgId == 51)\n"
        "assert(#out.items == 2 and out.items[2].n == 2)\n"
        "assert(out.ignored == nil)\n");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(DefMessageLuaTest, AbsentFieldsBecomeDefaultsAndEmptyTables) {
    DefMessage msg(50, 1);
    // An entry under this key has no counterpart in the schema; ConvLua goes by the schema's
    // fields, so it must not reach the script.
    msg.Set("fieldIndex-9", 5);
    lua.SetGlobal("out", msg.ConvLua(lua));
    auto r = lua.DoString(
        "assert(out.id == 0 and out.name == 'anon' and out.big == 0)\n"
        "assert(next(out.tags) == nil and next(out.items) == nil and next(out.child) == nil)\n"
        "for k in pairs(out) do assert(not tostring(k):find('fieldIndex')) end");
    EXPECT_TRUE(r.ok) << r.error;

    DefMessage unknown(77, 1);
    LuaTable t = unknown.ConvLua(lua);
    EXPECT_EQ(t.GetInt("msgId"), 77);
    EXPECT_TRUE(Logged(LogSeverity::Error, "conv lua can't find msgId:77"));
    DefMessage noMap;
    // The fallback -1 tells a stored id of 0 from a missing key.
    EXPECT_EQ(noMap.ConvLua(lua).GetInt("msgId", -1), 0);
}

TEST_F(DefMessageLuaTest, WrongLuaTypesConvertTolerantly) {
    DefMessage msg(50, 1);
    // Text '12' becomes 12, 2.9 is cut to 2 and 5 becomes "5". A non-table given for an array
    // stores an empty list, while one given for a nested message stores nothing.
    msg.ConvCsharp(Eval("{ id = '12', delta = 2.9, name = 5, tags = 'x', child = 3 }"));
    EXPECT_EQ(msg.GetI("id"), 12);
    EXPECT_EQ(msg.GetI("delta"), 2);
    EXPECT_EQ(msg.GetS("name"), "5");
    EXPECT_TRUE(std::get<std::vector<std::string>>(*msg.Get("tags")).empty());
    EXPECT_EQ(msg.Get("child"), nullptr);
    DefMessage none(999, 1);
    none.ConvCsharp(Eval("{ id = 1 }"));  // no schema: nothing happens
    EXPECT_EQ(none.values->Size(), 0u);
}

// The state keeps each schema's key strings between conversions: a schema that gains a field,
// or is registered again with other fields, is converted by its new field list.
TEST_F(DefMessageLuaTest, ConversionsFollowASchemaThatChangesBetweenThem) {
    DefMessage first(51, 1);
    // m has no field yet and is skipped; this conversion and the ConvLua below also make the state
    // keep a key list without m.
    first.ConvCsharp(Eval("{ n = 3, m = 4 }"));
    EXPECT_EQ(first.GetI("n"), 3);
    EXPECT_EQ(first.Get("m"), nullptr);
    EXPECT_EQ(first.ConvLua(lua).GetInt("n"), 3);

    ASSERT_TRUE(host::MessageMgr::Instance().AddMessageFieldInfo(51, [] {
        host::MessageFieldInfo f;
        f.name = "m";
        f.index = 2;
        f.fieldTag = W::INT;
        return f;
    }()));
    DefMessage second(51, 1);
    second.ConvCsharp(Eval("{ n = 3, m = 4 }"));
    EXPECT_EQ(second.GetI("m"), 4);
    lua.SetGlobal("out", second.ConvLua(lua));
    EXPECT_TRUE(lua.DoString("assert(out.n == 3 and out.m == 4 and out.msgId == 51)").ok);

    // The new schema has the same id and version as the old, so these two cannot show that the
    // kept keys are out of date.
    host::MessageMgr::Dispose();
    ASSERT_TRUE(AddSchema(51, 1, {{"k", 1, W::STRING, 0, "none"}}));
    DefMessage third(51, 1);
    third.ConvCsharp(Eval("{ n = 3, k = 'x' }"));
    EXPECT_EQ(third.GetS("k"), "x");
    EXPECT_EQ(third.Get("n"), nullptr);
    lua.SetGlobal("out", third.ConvLua(lua));
    auto r = lua.DoString("assert(out.k == 'x' and out.n == nil and out.m == nil)");
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(DefMessageLuaTest, CyclicTablesStopAtTheNestingLimit) {
    ASSERT_TRUE(AddSchema(52, 1, {{"self", 1, W::OBJECT, 0, "", 52}}));
    // The schema nests itself and the table contains itself, so each level would create another
    // message below it without end; the conversion logs an error and returns once the limit is
    // reached.
    auto r = lua.DoString("local t = {}; t.self = t; return t");
    ASSERT_TRUE(r.ok);
    DefMessage msg(52, 1);
    msg.ConvCsharp(r.results[0].AsTable());
    EXPECT_TRUE(Logged(LogSeverity::Error, "嵌套过深"));
}

TEST_F(DefMessageLuaTest, CallbacksDeliverScriptMessagesAndNotices) {
    ASSERT_TRUE(lua.DoString("got = {}; function onReply(t) got[#got + 1] = t end").ok);
    auto request = std::make_shared<DefMessage>(51, 1);
    request->SetCallback(lua.GetGlobalFunction("onReply"));
    ASSERT_TRUE(request->ResponseCallback);

    auto reply = std::make_shared<DefMessage>(51, 1);
    reply->Set("n", 8);
    // The reply goes through ResponseCallback and the notice through callback(); both reach the
    // same Lua function, so got collects them in call order.
    request->ResponseCallback(reply);
    request->callback(host::NoticeMssage::Make(3, "x"));
    request->callback(std::make_shared<host::HeartRequest>());  // neither: ignored
    auto r = lua.DoString(
        "assert(#got == 2)\n"
        "assert(got[1].msgId == 51 and got[1].n == 8)\n"
        "assert(got[2].msgId == 10 and got[2].code == 3 and got[2].description == 'x')");
    EXPECT_TRUE(r.ok) << r.error;

    ASSERT_TRUE(lua.DoString("function onReply() error('script fault') end").ok);
    request->SetCallback(lua.GetGlobalFunction("onReply"));
    request->callback(reply);
    // The script error does not come out of callback(); it goes to the reporter set in SetUp.
    ASSERT_EQ(luaErrors.size(), 1u);
    EXPECT_NE(luaErrors[0].find("script fault"), std::string::npos);

    // The callback outlives the state it belongs to here, so it has to notice the closed state
    // instead of calling into it.
    auto callback = request->ResponseCallback;
    lua.Close();
    callback(reply);  // the state is gone: nothing happens
}

}  // namespace
