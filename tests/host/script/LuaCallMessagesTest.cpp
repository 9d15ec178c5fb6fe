/*
 * Checks that scripts can describe network messages through LuaCall and that tables survive the
 * wire format. The schema script fills the process-wide MessageMgr, and a Lua hook then writes a
 * table to bytes and parses it back using that registry. Schema registration therefore has to come
 * before any round trip. The error test covers how refused registrations reach the script.
 */
#include "host/script/LuaCallMessages.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/script/LuaCallBinding.h"
#include "support/host/HostSandbox.h"

namespace {

using engine::LuaState;
using engine::LuaTable;

class LuaCallMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::QuietLog();
        // The registry is a singleton, so ids left by an earlier test would make the schema's
        // registrations fail as duplicates.
        host::MessageMgr::Dispose();
        host::RegisterLuaCall(lua);
        // Test hook: the way a sent table comes back from the server.
        lua.Class("Wire").Static("RoundTrip", [this](int msgId, LuaTable table) {
            // The version comes from the registry, so the message id must already be registered
            // when the script calls this hook.
            host::DefMessage out(msgId, host::MessageMgr::Instance().Get(msgId)->version);
            out.ConvCsharp(table);
            host::IoBuffer io(0);
            out.Gen(io);
            host::IoBuffer in(-1);
            // Only the first Length() bytes were written; the buffer behind them may be larger,
            // and copying all of it could add stray bytes to the input.
            in.PutData(std::vector<std::uint8_t>(io.DataBuffer().begin(),
                                                 io.DataBuffer().begin() + io.Length()));
            // Reads with the version that was written, so both sides agree on the layout.
            host::DefMessage back(msgId, out.Ver);
            // Throwing stops a partly read message from being returned as if it were a valid
            // table.
            if (!back.Parse(in)) throw std::runtime_error("parse failed");
            return back.ConvLua(lua);
        });
    }
    void TearDown() override {
        host::MessageMgr::Dispose();
        testing_support::HostSandbox::Leave();
        // The schema script sets this static value to 50, so it is put back for later tests.
        host::NetConstants::MERGE_PACKECT_TIME = 70;
    }
    // The hook registered in SetUp captures the fixture, which is sound because this state is a
    // member and ends with it.
    LuaState lua;
    engine::LogCapture log;
};

// Bag refers to Item by its id 1201, once as a single object and once as the element type of a
// list. The number after each field name is the field's own number within the message. AddMessage
// returns a success flag, which is why it is wrapped in assert.
constexpr const char* kSchema = R"lua(
    assert(LuaCall.AddMessage(1201, "Item", 1))
    LuaCall.AddMessageIntField(1201, "count", 1, 0)
    LuaCall.AddMessageStringField(1201, "label", 2, "")

    assert(LuaCall.AddMessage(1200, "Bag", 2))
    LuaCall.AddMessageIntField(1200, "id", 1, 0)
    LuaCall.AddMessageSyintField(1200, "delta", 2, 0)
    LuaCall.AddMessageLongField(1200, "stamp", 3, 0)
    LuaCall.AddMessageStringField(1200, "owner", 4, "nobody")
    LuaCall.AddMessageStringArrayField(1200, "tags", 5)
    LuaCall.AddMessageIntArrayField(1200, "slots", 6)
    LuaCall.AddMessageObjectField(1200, "best", 7, 1201)
    LuaCall.AddMessageListField(1200, "items", 8, 1201)
    LuaCall.AddActionAlias(1, 12, "bag")
    LuaCall.AddActionAlias(0, 1200, "openBag")
    LuaCall.SetMergePackectTime(50)
)lua";

TEST_F(LuaCallMessagesTest, ScriptRegistersSchemaAndTablesRoundTrip) {
    auto reg = lua.DoString(kSchema);
    ASSERT_TRUE(reg.ok) << reg.error;
    auto& mgr = host::MessageMgr::Instance();
    ASSERT_NE(mgr.Get(1200), nullptr);
    EXPECT_EQ(mgr.Get(1200)->name, "Bag");
    EXPECT_EQ(mgr.Get(1200)->version, 2);
    EXPECT_EQ(mgr.Get(1200)->Fields().size(), 8u);
    EXPECT_EQ(mgr.GetModAlias(12), "bag");
    EXPECT_EQ(mgr.GetAlias(1200), "openBag");
    EXPECT_EQ(host::NetConstants::MERGE_PACKECT_TIME.load(), 50);

    // The comparison walks both tables, so lost keys and added keys both count as differences. It
    // also compares math.type, so an integer that came back as a float fails. The stamp needs more
    // than 32 bits and delta is negative, which would expose truncation or a lost sign.
    auto r = lua.DoString(R"lua(
        local function equal(a, b)
            if type(a) ~= type(b) then return false end
            if type(a) ~= "table" then return a == b and math.type(a) == math.type(b) end
            for k, v in pairs(a) do if not equal(v, b[k]) then return false, k end end
            for k in pairs(b) do if a[k] == nil then return false, k end end
            return true
        end
        local sent = {
            msgId = 1200, id = 42, delta = -7, stamp = 1700000000123, owner = "玩家",
            tags = { "red", "blue" }, slots = { 3, 1, 4 },
            best = { msgId = 1201, count = 9, label = "sword" },
            items = { { msgId = 1201, count = 1, label = "a" },
                      { msgId = 1201, count = 2, label = "b" },
                      { msgId = 1201, count = 3, label = "c" } },
        }
        local back = Wire.RoundTrip(1200, sent)
        local same, key = equal(sent, back)
        assert(same, "differs at " .. tostring(key))
        return true
    )lua");
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(LuaCallMessagesTest, RegistrationErrorsReachTheScript) {
    ASSERT_TRUE(lua.DoString(kSchema).ok);
    // A duplicate id is reported by returning false and logging, so the script itself goes on
    // running.
    auto dup = lua.DoString("return LuaCall.AddMessage(1200, 'Again', 1)");
    ASSERT_TRUE(dup.ok);
    EXPECT_FALSE(dup.results[0].AsBool());
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "消息体[Again] 标识 1200 已存在"));

    // Field number 1 already belongs to "id". Unlike a duplicate message this raises a Lua error,
    // and the lookup below confirms that the first field stays in place.
    auto field = lua.DoString("LuaCall.AddMessageIntField(1200, 'other', 1, 0)");
    EXPECT_FALSE(field.ok);
    EXPECT_NE(field.error.find("message field not added"), std::string::npos) << field.error;
    EXPECT_EQ(host::MessageMgr::Instance().Get(1200)->FindField(1)->name, "id");

    auto unknown = lua.DoString("LuaCall.AddMessageIntField(4242, 'x', 1, 0)");
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "未找到消息体[4242] "));

    // Wrong argument types are reported with the function's name and the argument's position.
    auto badArgs = lua.DoString("LuaCall.AddMessage('x', 'y', 1)");
    EXPECT_FALSE(badArgs.ok);
    EXPECT_NE(badArgs.error.find("LuaCall.AddMessage: bad argument #1"), std::string::npos);
}

}  // namespace
