// The connection life cycle against the local game server: handshake, connect and reconnect
// notices, server-announced disconnection, the reconnection window, the heartbeat time-out,
// background losses, and damaged frames from the server.

#include <algorithm>
#include <mutex>

#include "NetworkFixture.h"
#include "host/net/ConnectProcess.h"
#include "host/net/NetConstants.h"
#include "host/net/ProtocolData.h"
#include "host/net/SocketCommunication.h"
#include "support/LoopbackPort.h"

namespace net_transport_test {
namespace {

using host::NetConstants;

// A loopback port with nothing listening on it.
int ClosedPort() {
    return testing_support::LoopbackPort(false).port();
}

class Connection : public NetworkFixture {};

TEST_F(Connection, HandshakeGivesSessionIdAndFirstSuccessReachesScriptsAsAction4) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    EXPECT_TRUE(Bridge()->isConnect());
    auto status = server->Status();
    ASSERT_EQ(status["clients"].size(), 1u);
    EXPECT_TRUE(status["clients"][0]["verified"].get<bool>());
    EXPECT_EQ(NetConstants::SESSION_ID.Get(), status["clients"][0]["session"].get<std::string>());
    EXPECT_FALSE(NetConstants::SESSION_ID.Get().empty());
    // The transport's own events never reach the scripts.
    PumpFor(100ms);
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECTED_IP), 0u);
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECT_FAIL), 0u);
    EXPECT_EQ(CountAction(NetConstants::ACTION_RECONNECT_SUCCESS), 0u);
}

TEST_F(Connection, WrongHandshakeKeyIsRefusedAndClosed) {
    // A client with another key than the server's is refused.
    NetConstants::SetSignKey("notTheServersKey000000");
    ConnectSocket();
    ASSERT_TRUE(Pump([&] { return server->CountEvents("handshake refused") == 1; }));
    PumpFor(200ms);
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECT_SUCCESS), 0u);
    EXPECT_EQ(server->CountEvents("handshake ok"), 0u);
}

TEST_F(Connection, ReconnectionAfterALossReachesScriptsAsAction101) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    Bridge()->StartHeart(100, 400);
    ASSERT_EQ(server->Control("close all"), "ok");
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_RECONNECT_SUCCESS, 15s));
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECT_SUCCESS), 1u);
    // The loss was announced to the scripts with a progress notice of code 3.
    bool progress = false;
    for (const auto& t : Tables()) {
        progress |= t.actionId == NetConstants::ACTION_NET_DISCONNECT && t.code == 3 &&
                    t.description.rfind("网络连接断开，重试连接中。|", 0) == 0;
    }
    EXPECT_TRUE(progress);
    EXPECT_EQ(server->CountEvents("handshake ok"), 2u);
    EXPECT_TRUE(Bridge()->isConnect());
}

TEST_F(Connection, ServerAnnouncedDisconnectStartsNoReconnection) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    Bridge()->StartHeart(100, 300);
    ASSERT_EQ(server->Control("announce all close"), "ok");
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_SERVER_NET_DISCONNECT));
    // The heartbeat finds the loss; the bridge does not reconnect.
    ASSERT_TRUE(Pump([&] { return Logged("服务端主动断开连接，不再重连"); }));
    PumpFor(1500ms);
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECT_FAIL), 0u);
    EXPECT_EQ(CountAction(NetConstants::ACTION_NET_DISCONNECT), 0u);
    EXPECT_EQ(server->CountEvents("handshake ok"), 1u);
    EXPECT_EQ(NetConstants::SESSION_ID.Get(), "");
    EXPECT_EQ(Bridge()->GetHeartTime(), 0);  // the heartbeat process is gone
}

TEST_F(Connection, ReconnectionWindowRunsOutWithTheFinalCode6Notice) {
    Bridge()->initCommunication("127.0.0.1", ClosedPort(), "", host::CommunicationType::SOCKET);
    const auto start = std::chrono::steady_clock::now();
    Bridge()->Connect(3000, 0, 1000);
    auto finalNotice = [&] {
        for (const auto& t : Tables()) {
            if (t.actionId == NetConstants::ACTION_NET_DISCONNECT && t.code == 6) return true;
        }
        return false;
    };
    ASSERT_TRUE(Pump(finalNotice, 10s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 6000ms);

    std::vector<Delivered> progress;
    for (const auto& t : Tables()) {
        if (t.actionId == NetConstants::ACTION_NET_DISCONNECT && t.code == 3) progress.push_back(t);
    }
    ASSERT_GE(progress.size(), 3u);
    // The first one comes at once with (nearly) the whole window, the others count down.
    const std::string prefix = "网络连接断开，重试连接中。|";
    ASSERT_EQ(progress.front().description.rfind(prefix, 0), 0u);
    const int first = std::stoi(progress.front().description.substr(prefix.size()));
    EXPECT_GT(first, 2500);
    EXPECT_LE(first, 3000);
    const int last = std::stoi(progress.back().description.substr(prefix.size()));
    EXPECT_LT(last, first);
    EXPECT_EQ(Tables().back().description, "重新连接网络失败，请检测网络环境");
    // Attempts are made while more than 2000 ms remain (whether the first random tick comes
    // early enough for a retry is chance), none in the last 2000 ms.
    EXPECT_GE(LoggedCount("开始连接:"), 1u);
    EXPECT_TRUE(Logged("到达重试阀值，不再重试"));
    EXPECT_FALSE(Bridge()->isConnect());
}

TEST_F(Connection, UnansweredHeartbeatBecomesALoss) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    Bridge()->StartHeart(100, 200);
    ASSERT_TRUE(Pump([&] { return server->CountEvents("heart") >= 2; }));
    EXPECT_GT(Bridge()->GetHeartTime(), -1);
    ASSERT_EQ(server->Control("heartbeat off"), "ok");
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_NET_DISCONNECT));
    EXPECT_TRUE(Logged("心跳包停止发送,session重置为空"));
    EXPECT_EQ(CountAction(NetConstants::ACTION_CONNECT_FAIL), 0u);
}

TEST_F(Connection, LossInBackgroundWaitsForTheForegroundToReconnect) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    Bridge()->StartHeart(100, 300);
    host::NotifyCenter::OnApplicationPause(true);
    ASSERT_TRUE(Pump([&] { return server->CountEvents("offline") == 1; }));
    ASSERT_EQ(server->Control("close all"), "ok");
    ASSERT_TRUE(Pump([&] { return Logged("游戏处理后台进程中，不再重新连接"); }));
    PumpFor(800ms);
    EXPECT_EQ(CountAction(NetConstants::ACTION_NET_DISCONNECT), 0u);
    EXPECT_EQ(server->CountEvents("handshake ok"), 1u);

    host::NotifyCenter::OnApplicationPause(false);  // not connected: Online reconnects
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_RECONNECT_SUCCESS));
    EXPECT_EQ(server->CountEvents("handshake ok"), 2u);
    // Back in the foreground and connected, Online tells the server.
    host::NotifyCenter::Instance()->Online();
    EXPECT_TRUE(Pump([&] { return server->CountEvents("online") == 1; }));
}

TEST_F(Connection, LengthPrefixInTwoPiecesIsAssembled) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    ASSERT_EQ(server->Control("damage all split"), "ok");
    ASSERT_TRUE(WaitForAction(99));
    EXPECT_EQ(Tables().back().moduleId, 3);
    EXPECT_EQ(Tables().back().msgId, 0);
    EXPECT_TRUE(Bridge()->isConnect());
}

TEST_F(Connection, FrameWithWrongTagIsDroppedAndTheConnectionStays) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    ASSERT_EQ(server->Control("damage all badtag"), "ok");
    ASSERT_TRUE(Pump([&] { return Logged("解析协议标识失败"); }));
    ASSERT_EQ(server->Control("damage all split"), "ok");  // the stream is still in step
    ASSERT_TRUE(WaitForAction(99));
    EXPECT_EQ(CountAction(99), 1u);
}

// An empty frame (prefix 4) and a prefix beyond any sane frame both end the receive thread with
// one reported loss, which starts the reconnection.
class BadLengthPrefix : public Connection, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadLengthPrefix, EndsTheReceiveThreadWithOneLoss) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    ASSERT_EQ(server->Control(std::string("damage all ") + GetParam()), "ok");
    ASSERT_TRUE(Pump([&] { return Logged("网关接收线程退出"); }));
    EXPECT_EQ(LoggedCount("接受信息位数不对"), 1u);
    EXPECT_EQ(LoggedCount("通讯未释放且没发送过断线处理"), 0u);
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_NET_DISCONNECT));
    EXPECT_EQ(LoggedCount("启动连接网络线程"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Connection, BadLengthPrefix, ::testing::Values("empty", "huge"));

// A frame whose bytes come slowly. It is read whole while its bytes keep coming within the
// receive time-out (the connect time-out sets it); a peer that closes in the middle of a frame,
// or sends nothing more of it for three time-outs, is one loss at once: the heartbeat (which
// would need a minute) stops and the scripts get the reconnection notice.
struct SlowFrame {
    const char* name;
    const char* command;
    int receiveTimeoutMs;
    bool whole;
};

void PrintTo(const SlowFrame& frame, std::ostream* os) {
    *os << frame.name;
}

class SlowPeer : public Connection, public ::testing::WithParamInterface<SlowFrame> {};

TEST_P(SlowPeer, FrameArrivesWholeOrIsOneLoss) {
    const SlowFrame& c = GetParam();
    ConnectSocket(15000, c.receiveTimeoutMs);
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    // A heartbeat that runs but could not find a loss within the test; unanswered, so that no
    // answer frame can slip in after the damaged one.
    ASSERT_EQ(server->Control("heartbeat off"), "ok");
    Bridge()->StartHeart(60000, 60000);
    ASSERT_EQ(server->Control(c.command), "ok");
    if (c.whole) {
        ASSERT_TRUE(WaitForAction(99));
        EXPECT_EQ(Tables().back().moduleId, 3);
        // The stream is still in step: the next frame is read normally.
        ASSERT_EQ(server->Control("push all 3 98"), "ok");
        ASSERT_TRUE(WaitForAction(98));
        EXPECT_TRUE(Bridge()->isConnect());
        EXPECT_NE(Bridge()->heartProcess(), nullptr);
        EXPECT_EQ(CountAction(NetConstants::ACTION_NET_DISCONNECT), 0u);
        EXPECT_EQ(LoggedCount("网络已断开，处理断线"), 0u);
        return;
    }
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_NET_DISCONNECT));
    EXPECT_TRUE(Logged("心跳包停止发送,session重置为空"));
    EXPECT_EQ(Bridge()->heartProcess(), nullptr);
    EXPECT_EQ(Bridge()->GetHeartTime(), 0);
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_RECONNECT_SUCCESS));
    EXPECT_EQ(CountAction(99), 0u);
    EXPECT_EQ(LoggedCount("网络已断开，处理断线"), 1u);
    EXPECT_EQ(LoggedCount("通讯未释放且没发送过断线处理"), 0u);
    EXPECT_EQ(LoggedCount("启动连接网络线程"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Connection, SlowPeer,
    ::testing::Values(SlowFrame{"BodyOneAndAHalfTimeoutsAfterItsPrefix", "damage all slow 1500",
                                1000, true},
                      SlowFrame{"PeerClosesMidFrame", "damage all cut", 1000, false},
                      SlowFrame{"PeerStallsMidFrame", "damage all stall", 300, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Connection, SendAfterCancelLogsAndReportsNothing) {
    ConnectSocket();
    ASSERT_TRUE(WaitForAction(NetConstants::ACTION_CONNECT_SUCCESS));
    auto socket = host::CommunicationFactory::Instance()->get();
    ASSERT_TRUE(socket);
    socket->CannelConnect();
    EXPECT_TRUE(Logged("socket close."));
    host::ProtocolData frame;
    frame.Add(NetConstants::Make(3, 5));
    EXPECT_FALSE(socket->Send(3, 5, frame.Gen()));
    EXPECT_TRUE(Logged("接收线程已停止"));
    PumpFor(300ms);
    EXPECT_EQ(LoggedCount("启动连接网络线程"), 0u);  // no loss was reported
}

// Collects what a transport reports; the transport's threads call it.
class Collector : public host::IReceptor {
public:
    bool ReceiveData(host::InstructDataPtr instruct) override {
        std::lock_guard lock(mutex_);
        actions_.push_back(instruct->action);
        return true;
    }
    void NotifyHandle(const host::InstructDataPtr&) override {}
    size_t Count(std::int16_t action) {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count(actions_.begin(), actions_.end(), action));
    }

private:
    std::mutex mutex_;
    std::vector<std::int16_t> actions_;
};

TEST_F(Connection, ServerHandlesManyClientsAtOnce) {
    constexpr int kClients = 8;
    std::vector<std::shared_ptr<Collector>> collectors;
    std::vector<std::shared_ptr<host::SocketCommunication>> sockets;
    for (int k = 0; k < kClients; ++k) {
        collectors.push_back(std::make_shared<Collector>());
        sockets.push_back(host::SocketCommunication::Create());
        sockets.back()->Init(host::ServerData("127.0.0.1", server->port), collectors.back());
    }
    for (auto& s : sockets)
        s->Connect(2000);
    auto allConnected = [&] {
        for (auto& c : collectors) {
            if (c->Count(NetConstants::ACTION_CONNECT_SUCCESS) != 1) return false;
        }
        return true;
    };
    ASSERT_TRUE(Pump(allConnected));
    EXPECT_EQ(server->Status()["clients"].size(), static_cast<size_t>(kClients));
    EXPECT_EQ(server->CountEvents("handshake ok"), static_cast<size_t>(kClients));
    for (auto& s : sockets)
        s->Dispose();
}

}  // namespace
}  // namespace net_transport_test
