// Sending against the local game server: merged frames, messages with a response callback over
// HTTP and their failures, the missing transports, client error reports and the connection test.

#include "NetworkFixture.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/transport/HttpCommunication.h"

namespace net_transport_test {
namespace {

using host::NetConstants;

class Send : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        ASSERT_TRUE(lua.DoString(R"(
            LuaCall.AddMessage(50, "Echo", 1)
            LuaCall.AddMessageIntField(50, "n", 1, 0)
            LuaCall.AddMessageStringField(50, "text", 2, "")
            answers = {}
            function collect(t) answers[#answers + 1] = t end
        )"));
    }
    void ConnectAndWait() {
        ConnectSocket();
        ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    }
    void UseHttp() {
        Bridge()->initCommunication("127.0.0.1", server->httpPort, "/game",
                                    host::CommunicationType::HTTP);
    }
    std::vector<std::int64_t> Field(const char* global, const char* key) {
        std::vector<std::int64_t> out;
        const engine::LuaTable list = lua.Globals().GetTable(global);
        for (std::int64_t k = 1; k <= list.Length(); ++k)
            out.push_back(list.GetTable(k).GetInt(key, -1));
        return out;
    }
};

TEST_F(Send, ThreeLazyMessagesWithinOneMergePeriodLeaveInOneFrame) {
    ConnectAndWait();
    NetConstants::MERGE_PACKECT_TIME = 300;
    PumpFor(400ms);  // the merging thread is now in a 300 ms round (or created by the first send)
    const int before = NetConstants::PROTOCOL_INDEX.load();
    ASSERT_TRUE(lua.DoString(R"(
        for i = 1, 3 do LuaCall.sendMessage(3, 50, {ver = 1, n = i, text = "m" .. i}) end
    )"));
    ASSERT_TRUE(Pump([&] { return CountAction(50) == 3; }));
    EXPECT_EQ(Field("received", "n"), (std::vector<std::int64_t>{-1, 1, 2, 3}));
    EXPECT_EQ(server->CountEvents("frame 1 " + std::to_string(before) + " 3"), 1u);
    EXPECT_EQ(NetConstants::PROTOCOL_INDEX.load(), before + 1);
}

// An instruction with action 0 ends the send thread, and nothing sent after it leaves.
TEST_F(Send, StopMarkerEndsSendingForGood) {
    ConnectAndWait();
    NetConstants::MERGE_PACKECT_TIME = 20;
    Bridge()->Send(NetConstants::Make(NetConstants::MODULE_SYS, 0));
    ASSERT_TRUE(Pump([&] { return Logged("空数据，停止发送线程"); }));
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {ver = 1, n = 1})"));
    PumpFor(300ms);
    EXPECT_EQ(server->CountEvents("echo"), 0u);
}

TEST_F(Send, SendMessageWithoutVerIsAScriptErrorAndSendsNothing) {
    ConnectAndWait();
    auto result = lua.DoString("LuaCall.sendMessage(3, 50, {n = 1})");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("ver"), std::string::npos);
    PumpFor(300ms);
    EXPECT_EQ(server->CountEvents("echo"), 0u);
}

TEST_F(Send, CallbackOverHttpReceivesEachAnswerInOrder) {
    ConnectAndWait();
    UseHttp();
    ASSERT_EQ(server->Control("http repeat 2"), "ok");
    ASSERT_TRUE(lua.DoString(R"(
        LuaCall.sendMessage(3, 50, {n = 7, text = "a"}, collect)
        LuaCall.sendMessage(3, 50, {n = 8, text = "b"}, collect)
    )"));
    ASSERT_TRUE(Pump([&] { return Field("answers", "n").size() == 4; }));
    EXPECT_EQ(Field("answers", "n"), (std::vector<std::int64_t>{7, 7, 8, 8}));
    EXPECT_EQ(Field("answers", "msgId"), (std::vector<std::int64_t>{50, 50, 50, 50}));
    EXPECT_EQ(server->CountEvents("http frame"), 2u);
    EXPECT_EQ(server->CountEvents("echo 0"), 4u);  // answered by the HTTP endpoint
    EXPECT_EQ(server->CountEvents("echo 1"), 0u);  // nothing went over the socket
}

// Every failed exchange ends in one code 3 notice to the waiting callback.
struct HttpFault {
    const char* name;
    const char* command;
    int requestTimeoutMs;
};

void PrintTo(const HttpFault& fault, std::ostream* os) {
    *os << fault.name;
}

class HttpFailure : public Send, public ::testing::WithParamInterface<HttpFault> {};

TEST_P(HttpFailure, GivesTheCallbackOneCode3Notice) {
    ConnectAndWait();
    UseHttp();
    // A shorter request time-out than the default 5000 ms keeps the suite fast.
    host::CommunicationFactory::Instance()->getHttp()->Connect(GetParam().requestTimeoutMs);
    ASSERT_EQ(server->Control(GetParam().command), "ok");
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {n = 1}, collect)"));
    ASSERT_TRUE(Pump([&] { return Field("answers", "code").size() == 1; }, 15s));
    PumpFor(300ms);
    EXPECT_EQ(Field("answers", "code"), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(Field("answers", "msgId"), (std::vector<std::int64_t>{10}));
    const engine::LuaTable answer = lua.Globals().GetTable("answers").GetTable(1);
    EXPECT_EQ(answer.GetString("description"), "网络连接失败或连接超时，请重试。");
}

INSTANTIATE_TEST_SUITE_P(Send, HttpFailure,
                         ::testing::Values(HttpFault{"Status500", "http status 500", 5000},
                                           HttpFault{"NoAnswerInTime", "http delay 3000", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer body beyond the socket's frame cap (16 MiB) fails that exchange only: the host goes
// on answering over HTTP and the socket.
class OversizeAnswer : public Send, public ::testing::WithParamInterface<const char*> {};

TEST_P(OversizeAnswer, IsAnErrorOfThatRequestOnly) {
    ConnectAndWait();
    UseHttp();
    ASSERT_EQ(server->Control(GetParam()), "ok");
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {n = 1}, collect)"));
    ASSERT_TRUE(Pump([&] { return Field("answers", "code").size() == 1; }));
    EXPECT_EQ(Field("answers", "code"), (std::vector<std::int64_t>{3}));
    EXPECT_TRUE(Logged("answer longer than 16777216 bytes"));
    EXPECT_EQ(server->CountEvents("http oversize"), 1u);

    ASSERT_EQ(server->Control("http ok"), "ok");
    ASSERT_TRUE(lua.DoString(R"(
        LuaCall.sendMessage(3, 50, {n = 2}, collect)
        LuaCall.sendMessage(3, 50, {ver = 1, n = 3})
    )"));
    ASSERT_TRUE(Pump([&] { return Field("answers", "n").size() == 2 && CountAction(50) == 1; }));
    EXPECT_EQ(Field("answers", "n").back(), 2);
    EXPECT_EQ(Field("received", "n").back(), 3);
}

INSTANTIATE_TEST_SUITE_P(Send, OversizeAnswer,
                         ::testing::Values("http oversize", "http oversize chunked"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "DeclaredLength" : "Chunked");
                         });

// A slow HTTP answer occupies the send thread, not the frame loop: frames go on while it is
// outstanding, and the messages they send leave after it in the order they were sent.
TEST_F(Send, SlowHttpAnswerDoesNotHoldUpTheFrameLoop) {
    ConnectAndWait();
    UseHttp();
    ASSERT_EQ(server->Control("http delay 3000"), "ok");
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {n = 0}, collect)"));
    const auto answered = [&] { return !Field("answers", "n").empty(); };
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!answered() && std::chrono::steady_clock::now() < deadline) {
        ++frames;
        ASSERT_TRUE(lua.DoString(
            "LuaCall.sendMessage(3, 50, {ver = 1, n = " + std::to_string(frames) + "})"));
        host::NotifyCenter::Instance()->Tick();
        std::this_thread::sleep_for(10ms);
        // Merged messages queue behind the exchange: none has reached the socket meanwhile.
        if (frames == 50 && !answered()) {
            EXPECT_EQ(server->CountEvents("echo 1"), 0u) << "a message passed the exchange";
        }
    }
    ASSERT_TRUE(answered());
    EXPECT_GE(frames, 20) << "the frame loop waited for the HTTP exchange";
    ASSERT_TRUE(Pump([&] { return CountAction(50) == static_cast<size_t>(frames); }));
    std::vector<std::int64_t> expected{-1};  // the connect success
    for (int k = 1; k <= frames; ++k)
        expected.push_back(k);
    EXPECT_EQ(Field("received", "n"), expected);
}

// The bridge's disposal aborts an HTTP exchange after the notification center has gone (the
// teardown order): its failure notice is dropped and no center is made for it.
TEST_F(Send, ExchangeAbortedAfterTheCenterIsGoneDoesNotRecreateIt) {
    ConnectAndWait();
    UseHttp();
    ASSERT_EQ(server->Control("http delay 3000"), "ok");
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {n = 1}, collect)"));
    PumpFor(300ms);  // the exchange is under way
    host::NotifyCenter::Dispose();
    Bridge()->Dispose();
    EXPECT_EQ(host::NotifyCenter::Current(), nullptr);
    EXPECT_TRUE(Logged("posted work dropped"));
}

TEST_F(Send, CallbackWithoutHttpTransportGetsCode100) {
    ConnectAndWait();
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {n = 1}, collect)"));
    ASSERT_TRUE(Pump([&] { return Field("answers", "code").size() == 1; }));
    EXPECT_EQ(Field("answers", "code"), (std::vector<std::int64_t>{100}));
    EXPECT_EQ(lua.Globals().GetTable("answers").GetTable(1).GetString("description"),
              "未初始化网络信息。");
}

TEST_F(Send, LazyMessageWithoutSocketTransportReachesScriptsAsSysError) {
    Bridge()->Connect(15000);  // a connection process, but no transport was chosen
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {ver = 1, n = 1})"));
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_SYS_ERROR));
    EXPECT_EQ(Tables().back().code, 100);
}

TEST_F(Send, SendingBeforeConnectIsDropped) {
    ASSERT_TRUE(lua.DoString("LuaCall.sendMessage(3, 50, {ver = 1, n = 1})"));
    EXPECT_TRUE(Logged("未初始化连接"));
    EXPECT_FALSE(Bridge()->isConnect());
    EXPECT_EQ(Bridge()->GetHeartTime(), 0);
}

TEST_F(Send, ErrorReportsReachTheServerOncePerDistinctText) {
    ConnectAndWait();
    ASSERT_TRUE(lua.DoString(R"(
        local call = LuaCall.New()
        call:ClientThrowErrorLog("boom")
        call:ClientThrowErrorLog("boom")
        call:ClientThrowErrorLog("other")
    )"));
    ASSERT_TRUE(Pump([&] { return server->CountEvents("error 1") == 2; }));
    PumpFor(300ms);
    EXPECT_EQ(server->CountEvents("error 1 boom"), 1u);
    EXPECT_EQ(server->CountEvents("error 1 other"), 1u);
}

TEST_F(Send, NetTestAnswersOneForAnOpenPortAndZeroForAClosedOne) {
    ASSERT_TRUE(lua.DoString(R"(
        results = {}
        LuaCall.NetTest("127.0.0.1", )" +
                             std::to_string(server->port) +
                             R"(, function(r) results.open = r end)
        LuaCall.NetTest("127.0.0.1", 1, function(r) results.closed = r end)
    )"));
    const engine::LuaTable results = lua.Globals().GetTable("results");
    ASSERT_TRUE(Pump([&] { return results.Has("open") && results.Has("closed"); }));
    EXPECT_EQ(results.GetInt("open"), 1);
    EXPECT_EQ(results.GetInt("closed"), 0);
}

TEST_F(Send, UiTagTravelsWithTheHeartbeat) {
    ConnectAndWait();
    ASSERT_TRUE(lua.DoString(R"(LuaCall.SetUiTag("lobby"))"));
    EXPECT_EQ(NetConstants::CURRENT_UI_TAG.Get(), "lobby");
    Bridge()->StartHeart(60000, 5000);
    ASSERT_TRUE(Pump([&] { return server->CountEvents("heart") == 1; }));
    ASSERT_TRUE(
        Pump([&] { return Bridge()->GetHeartTime() >= 0 && server->CountEvents("heart") == 1; }));
    PumpFor(200ms);
    // SendUiTag sends the next heartbeat at once (the interval of a minute is not waited for).
    ASSERT_TRUE(lua.DoString(R"(LuaCall.SendUiTag("table"))"));
    EXPECT_TRUE(Pump([&] { return server->CountEvents("heart") == 2; }));
    NetConstants::CURRENT_UI_TAG.Set("");
}

}  // namespace
}  // namespace net_transport_test
