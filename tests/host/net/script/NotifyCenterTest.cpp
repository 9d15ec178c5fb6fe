// The notification center's delivery to the scripts on the main thread: the tables, the time
// budget of one tick, posted work, and a Lua machine that is gone.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "host/logging/_l.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/script/NotifyCenter.h"
#include "host/script/LuaCallBinding.h"
#include "support/host/HostSandbox.h"

namespace {

using host::NotifyCenter;

// Exercises the notification center by queueing instructions and work on it, calling Tick() by
// hand, and reading back what the Lua side received. Every test shares one path: Notify() queues
// an instruction, Tick() turns it into a table for the global function netReceiveHandle, and that
// function appends the table to the Lua list "received", which Received() and At() read. The
// center is a process-wide singleton, so SetUp() and TearDown() discard shared state around each
// test. Nothing is delivered until a test ticks.
class NotifyCenterDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::QuietLog(false);
        // Message definitions live in a shared registry, so those of an earlier test are discarded
        // before this test registers its own, such as message 40.
        host::MessageMgr::Dispose();
        host::RegisterLuaCall(lua);
        // Sleep blocks the thread that runs the handler, which is the ticking thread, so the time
        // slept counts as handler time within the tick.
        lua.Class("TestClock").Static("Sleep", [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
        ASSERT_TRUE(lua.DoString(R"(
            received = {}
            delay = 0
            function netReceiveHandle(t)
                received[#received + 1] = t
                if delay > 0 then TestClock.Sleep(delay) end
            end
        )"));
    }
    // The center must let go of the Lua state here: the member lua is destroyed after TearDown()
    // returns, while the center's pointer is static and would otherwise dangle into the next test.
    void TearDown() override {
        NotifyCenter::Dispose();
        NotifyCenter::SetLuaState(nullptr);
        host::MessageMgr::Dispose();
        testing_support::HostSandbox::Leave();
    }
    // Module is narrowed to 8 bits and action to 16, so larger numbers would wrap silently.
    // Without msg the instruction carries a null message, which scripts see as msgId 0.
    static host::InstructDataPtr Instruction(int module, int action, host::MessagePtr msg = {}) {
        auto i = host::NetConstants::Make(static_cast<std::uint8_t>(module),
                                          static_cast<std::int16_t>(action));
        i->message = std::move(msg);
        return i;
    }
    std::int64_t Received() { return lua.Globals().GetTable("received").Length(); }
    // k counts from 1 as in Lua, so At(1) is the first table delivered.
    engine::LuaTable At(int k) { return lua.Globals().GetTable("received").GetTable(k); }

    engine::LuaState lua;
};

// Four instructions go in and three tables come out, in the order they were queued: one without a
// body, one with a script-defined message, and one with a built-in notice. The heartbeat answer
// never reaches the handler, yet it leaves the queue as well, so nothing is pending at the end.
TEST_F(NotifyCenterDelivery, TablesCarryModuleActionAndTheBody) {
    auto center = NotifyCenter::Instance();
    ASSERT_TRUE(lua.DoString(R"(
        LuaCall.AddMessage(40, "Score", 1)
        LuaCall.AddMessageIntField(40, "score", 1, 0)
        LuaCall.AddMessageStringField(40, "who", 2, "nobody")
    )"));
    auto score = std::make_shared<host::DefMessage>(40, 1);
    // Only "score" is set. "who" stays unset on purpose, so that the table must show the default
    // "nobody" given to AddMessageStringField.
    score->Set("score", std::int32_t(12));
    center->Notify(Instruction(1, 19));
    center->Notify(Instruction(5, 40, score));
    center->Notify(Instruction(1, 6, host::NoticeMssage::Make(3, "x|1")));
    center->Notify(Instruction(1, 3, std::make_shared<host::HeartRequest>()));  // consumed
    center->Tick();
    ASSERT_EQ(Received(), 3);
    EXPECT_EQ(At(1).GetInt("moduleId"), 1);
    EXPECT_EQ(At(1).GetInt("actionId"), 19);
    // The fallback of -1 tells a missing key from a real 0: the table must contain msgId even when
    // there is no message.
    EXPECT_EQ(At(1).GetInt("msgId", -1), 0);
    EXPECT_EQ(At(2).GetInt("moduleId"), 5);
    EXPECT_EQ(At(2).GetInt("msgId"), 40);
    EXPECT_EQ(At(2).GetInt("score"), 12);
    EXPECT_EQ(At(2).GetString("who"), "nobody");
    EXPECT_EQ(At(3).GetInt("msgId"), 10);
    EXPECT_EQ(At(3).GetInt("code"), 3);
    EXPECT_EQ(At(3).GetString("description"), "x|1");
    EXPECT_EQ(center->PendingInstructions(), 0u);
}

TEST_F(NotifyCenterDelivery, OneTickStopsOnceTheHandlersTookMoreThan100Ms) {
    auto center = NotifyCenter::Instance();
    // 26 ms each: the fourth call passes 100 ms (4 x 26), and three calls leave room for
    // scheduling delays on a loaded machine (3 x 26 + 22).
    ASSERT_TRUE(lua.DoString("delay = 26"));
    // The actions are 50 to 54. The first tick delivers 50 to 53, and the one left over, 54, has
    // to arrive in the second tick as the fifth table.
    for (int k = 0; k < 5; ++k)
        center->Notify(Instruction(3, 50 + k));
    center->Tick();
    EXPECT_EQ(Received(), 4);
    center->Tick();
    EXPECT_EQ(Received(), 5);
    EXPECT_EQ(At(5).GetInt("actionId"), 54);
}

// Posted work is paced differently from instructions: one item for each tick, however short the
// item is. The test then checks that an item may post another one and that a second thread may
// post while this one ticks.
TEST_F(NotifyCenterDelivery, PostedWorkRunsOneItemPerTick) {
    auto center = NotifyCenter::Instance();
    int ran = 0;
    for (int k = 0; k < 3; ++k)
        NotifyCenter::runUiThread([&ran] { ++ran; });
    for (int tick = 1; tick <= 3; ++tick) {
        center->Tick();
        EXPECT_EQ(ran, tick);
    }
    // Posting from posted work, and from other threads while ticking.
    NotifyCenter::runUiThread([&] { NotifyCenter::runUiThread([&ran] { ran += 10; }); });
    std::thread poster([] {
        for (int k = 0; k < 50; ++k)
            NotifyCenter::runUiThread([] {});
    });
    // There are 52 items in all: the outer one, the one it posts, and 50 from the thread. Sixty
    // ticks would be enough if all were queued in time, but the thread may post late, so some
    // ticks can find nothing.
    for (int k = 0; k < 60; ++k)
        center->Tick();
    // The join has to come before the draining loop. Only when no one posts any more does a count
    // of 0 mean that all the work has run.
    poster.join();
    while (center->PendingWork() > 0)
        center->Tick();
    // Three from the first loop plus 10 from the nested item; the thread's items change nothing.
    EXPECT_EQ(ran, 13);
}

// The replacement handler records the table before it raises, so the failing call is counted too.
// Two tables therefore show that the error for action 1 did not keep action 2 from being delivered
// in the same tick.
TEST_F(NotifyCenterDelivery, HandlerErrorIsReportedAndTheTickGoesOn) {
    engine::LogCapture log;
    ASSERT_TRUE(lua.DoString(R"(
        function netReceiveHandle(t)
            received[#received + 1] = t
            if t.actionId == 1 then error("handler broke") end
        end
    )"));
    auto center = NotifyCenter::Instance();
    center->Notify(Instruction(3, 1));
    center->Notify(Instruction(3, 2));
    center->Tick();
    EXPECT_EQ(Received(), 2);
    EXPECT_TRUE(log.Contains("handler broke"));
}

TEST_F(NotifyCenterDelivery, ClosedLuaMachineStopsTheTickAndKeepsTheRest) {
    auto center = NotifyCenter::Instance();
    engine::LuaState other;
    // The center is pointed at a second machine, which is then closed, so the fixture's own state
    // stays usable for the later delivery.
    NotifyCenter::SetLuaState(&other);
    other.Close();
    center->Notify(Instruction(3, 1));
    center->Notify(Instruction(3, 2));
    center->Tick();
    EXPECT_EQ(center->PendingInstructions(), 1u);  // the one taken at that moment is dropped
    // Attaching the live state again lets the remaining instruction through. It also takes the
    // center off the local machine before that one is destroyed at the end of the test.
    NotifyCenter::SetLuaState(&lua);
    center->Tick();
    EXPECT_EQ(Received(), 1);
    EXPECT_EQ(At(1).GetInt("actionId"), 2);
}

// Module 5 is registered twice and keeps its first type, "game"; the tag 3 synchronised for "game"
// then shows up on the module's entry. NeedHandle() takes module first and action second, so the
// swapped pair must not match. AddIgnoreAction() returns false for an action already in the set.
TEST_F(NotifyCenterDelivery, RoutingPutsTheSynchronisedServerTagIntoInstructions) {
    auto center = NotifyCenter::Instance();
    ASSERT_TRUE(lua.DoString(R"(
        LuaCall.AddModuleType(5, "game")
        LuaCall.AddModuleType(5, "other")
        LuaCall.SyncModuleTag("game", 3)
        LuaCall.AddCsharpHandleActionTag(5, 7)
        LuaCall.AddMergeSendAction(9)
    )"));
    // A fatal check, because the next two lines dereference the pointer.
    ASSERT_NE(center->GetModuleServer(5), nullptr);
    EXPECT_EQ(center->GetModuleServer(5)->ServerType, "game");
    EXPECT_EQ(center->GetModuleServer(5)->ServerTag, 3);
    EXPECT_TRUE(center->NeedHandle(5, 7));
    EXPECT_FALSE(center->NeedHandle(7, 5));
    EXPECT_EQ(center->SendLazyActionIds(), (std::vector<std::int32_t>{9}));
    EXPECT_TRUE(center->AddIgnoreAction(4));
    EXPECT_FALSE(center->AddIgnoreAction(4));
    EXPECT_TRUE(center->IsIgnoreAction(4));
}

// The checks run inside Lua: a failed assert raises an error, which ends the chunk and comes back
// as result.error. MERGE_PACKECT_TIME is shared host state that this fixture does not reset, so
// the script itself sets it back to 70. The pcall turns the refusal of transport type 7 into a
// value the script can check.
TEST_F(NotifyCenterDelivery, ScriptsSeeTheNetworkClassesAndEnumerations) {
    auto result = lua.DoString(R"(
        assert(CommunicationType.SOCKET == 2 and CommunicationType.HTTP == 0)
        assert(SendAdapteType.LAZY == 1 and ErrorCode.NET_DISC_TRY_FAIL == 6)
        assert(NetConstants.ACTION_RECONNECT_SUCCESS == 101 and NetConstants.MODULE_SYS == 1)
        NetConstants.MERGE_PACKECT_TIME = 5
        assert(NetConstants.MERGE_PACKECT_TIME == 5)
        NetConstants.MERGE_PACKECT_TIME = 70
        assert(NetConstants.SIGN_KEY == nil)
        local n = NoticeMssage.New(3, "down")
        assert(n.code == 3 and n.description == "down" and n.MsgId == 10)
        assert(InstructionBrideg.Instance:isConnect() == false)
        assert(InstructionBrideg.Instance:GetHeartTime() == 0)
        local ok = pcall(function()
            InstructionBrideg.Instance:initCommunication("127.0.0.1", 1, "", 7)
        end)
        assert(not ok, "an unknown transport type is refused")
        InstructionBrideg.Instance:Dispose()
    )");
    EXPECT_TRUE(result.ok) << result.error;
}

}  // namespace
