// The log monitor client against a real loopback monitor (MonitorPeer): what goes out, what the
// commands from the monitor do, how a connection ends, and shutting down mid-connect.

#include "host/logging/LogSender.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/prefs/Prefs.h"
#include "host/logging/_l.h"
#include "support/FullBacklogListener.h"
#include "support/MonitorPeer.h"
#include "support/TempDir.h"

namespace {

using host::LogSender;
using testing_support::MonitorPeer;
using Clock = std::chrono::steady_clock;

// Polls every 5 ms instead of sleeping a fixed time, because the sender and the peer work on
// threads of their own. The condition is tested once more after the deadline, so a change during
// the last sleep still counts.
bool Eventually(const std::function<bool()>& pred, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Every record of every "Log" message, in arrival order.
std::vector<nlohmann::json> Records(MonitorPeer& peer) {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& message : peer.Messages("Log"))
        for (const nlohmann::json& record : message["Data"])
            out.push_back(record);
    return out;
}

// The default passed to value keeps a record without msg from throwing.
bool HasRecord(MonitorPeer& peer, const std::string& msg) {
    for (const nlohmann::json& record : Records(peer))
        if (record.value("msg", "") == msg) return true;
    return false;
}

// Gives each test its own preference store and hooks. The sender is a process-wide instance, so
// TearDown disposes it before clearing the hooks and closing the store that it was set up with.
class LogSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::Prefs::Open((dir_ / "prefs.db").string()));
        LogSender::SetHooks({});
    }
    void TearDown() override {
        LogSender::Dispose();
        LogSender::SetHooks({});
        engine::Prefs::Close();
        // A connection switches printing on, so it has to be switched off again for other tests.
        host::_l::isPrint.store(false);
    }
    // Stores the peer's address before Init, which reads it from the preferences, then waits until
    // both ends see the connection. Without that wait a following Msg could return false, since
    // nothing is queued while the connect is pending.
    LogSender& ConnectTo(MonitorPeer& peer) {
        engine::Prefs::SetString(LogSender::kMonitorPref, peer.address());
        LogSender& sender = LogSender::Instance();
        sender.Init();
        EXPECT_TRUE(Eventually([&] { return sender.Connected(); }));
        EXPECT_TRUE(peer.WaitConnected());
        return sender;
    }

    testing_support::TempDir dir_;
};

TEST_F(LogSenderTest, RecordGoesOutAsOneLogMessageWithMembersInOrder) {
    MonitorPeer peer;
    LogSender& sender = ConnectTo(peer);
    EXPECT_TRUE(host::_l::isPrint.load());  // a connection switches logging on
    EXPECT_TRUE(sender.Msg("Warning", "net", "连接成功"));
    ASSERT_TRUE(Eventually([&] { return HasRecord(peer, "连接成功"); }));
    EXPECT_FALSE(peer.badFrame());
    for (const std::string& body : peer.Frames()) {
        // Parsed as ordered_json, because plain json sorts its keys and would hide a wrong member
        // order.
        const nlohmann::ordered_json message = nlohmann::ordered_json::parse(body);
        ASSERT_EQ(message.begin().key(), "Action");
        // Other kinds of message may share the connection and have a different Data, so only their
        // leading Action is checked.
        if (message["Action"] != "Log") continue;
        for (const auto& record : message["Data"]) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : record.items())
                keys.push_back(key);
            EXPECT_EQ(keys, (std::vector<std::string>{"id", "level", "time", "tag", "msg"}));
            if (record["msg"] == "连接成功") {
                EXPECT_EQ(record["level"], "Warning");
                EXPECT_EQ(record["tag"], "net");
                EXPECT_EQ(record["time"].get<std::string>().size(), 12u);  // HH:mm:ss.fff
            }
        }
    }
}

TEST_F(LogSenderTest, FilterCommandReplacesTheKeys) {
    MonitorPeer peer;
    LogSender& sender = ConnectTo(peer);
    // The text is split at line feeds, blank parts are dropped and outer spaces trimmed, which
    // leaves net and lua.
    peer.SendCommand("Filter", host::KeyFilter{"net\n \nlua "});
    ASSERT_TRUE(Eventually([&] { return sender.FilterKeys().size() == 2; }));
    EXPECT_EQ(sender.FilterKeys(), (std::vector<std::string>{"net", "lua"}));
    // Msg returns true for a line that the filter then holds back, so the result tells nothing
    // about delivery.
    EXPECT_TRUE(sender.Msg("Info", "t", "net is down"));
    EXPECT_TRUE(sender.Msg("Info", "t", "after the filter"));
    // Records arrive in order, so once the later line is here, the filtered one would have been
    // here too.
    ASSERT_TRUE(Eventually([&] { return HasRecord(peer, "after the filter"); }));
    EXPECT_FALSE(HasRecord(peer, "net is down"));

    // An empty text changes nothing; a single line feed empties the filter. A "Data" of the
    // wrong shape is ignored.
    peer.SendCommand("Filter", host::KeyFilter{""});
    peer.SendCommand("Filter", nlohmann::ordered_json{{"keys", 5}});
    peer.SendCommand("Filter", nlohmann::ordered_json::array());
    peer.SendCommand("Unknown", nullptr);
    peer.SendCommand("Filter", host::KeyFilter{"lua"});
    // One key instead of two shows that the receive loop got past the four commands before it and
    // still applies a good one.
    ASSERT_TRUE(Eventually([&] { return sender.FilterKeys().size() == 1; }));
    peer.SendCommand("Filter", host::KeyFilter{"\n"});
    ASSERT_TRUE(Eventually([&] { return sender.FilterKeys().empty(); }));
    EXPECT_TRUE(sender.Connected());
}

TEST_F(LogSenderTest, UnusableAddressesLeaveTheSenderIdle) {
    const char* addresses[] = {R"({"ip":"127.0.0.1","port":0})",
                               R"({"ip":"","port":7001})",
                               R"({"ip":"127.0.0.1"})",
                               R"({"ip":1,"port":7001})",
                               R"({"ip":"127.0.0.1","port":"x"})",
                               "not json",
                               ""};
    for (const char* address : addresses) {
        engine::Prefs::SetString(LogSender::kMonitorPref, address);
        LogSender& sender = LogSender::Instance();
        sender.Init();
        EXPECT_FALSE(sender.Connected()) << address;
        // Without a usable address the line is refused at once and not kept for later.
        EXPECT_FALSE(sender.Msg("Info", "t", "x")) << address;
        // A stored address that is unusable stays as it was and is not overwritten, not even an
        // empty one.
        EXPECT_EQ(engine::Prefs::GetString(LogSender::kMonitorPref), address);
        // Ends the instance each round so that the next address meets a new one. The reference
        // must not be used after this.
        LogSender::Dispose();
    }
}

TEST_F(LogSenderTest, DesktopWithoutPreferenceUsesAndStoresTheDefault) {
    MonitorPeer peer;
    LogSender::Hooks hooks;
    hooks.isDesktop = [] { return true; };
    hooks.desktopDefault = [&] { return peer.address(); };
    // Init consults the hooks when no address is stored, so they have to be in place before it
    // runs.
    LogSender::SetHooks(hooks);
    LogSender& sender = LogSender::Instance();
    sender.Init();
    EXPECT_TRUE(peer.WaitConnected());
    EXPECT_TRUE(Eventually([&] { return sender.Connected(); }));
    // The default is written back, so the next start finds it as an ordinary preference.
    EXPECT_EQ(engine::Prefs::GetString(LogSender::kMonitorPref), peer.address());
}

TEST_F(LogSenderTest, PendingConnectQueuesNothingAndDisposeEndsItPromptly) {
    // With the listener's backlog full, a connect neither succeeds nor fails, which holds the
    // sender in its pending state.
    testing_support::FullBacklogListener full;
    engine::Prefs::SetString(LogSender::kMonitorPref,
                             R"({"ip":"127.0.0.1","port":)" + std::to_string(full.port()) + "}");
    LogSender& sender = LogSender::Instance();
    sender.Init();
    sender.Init();       // still pending: replaced, not doubled
    sender.Reconnect();  // a second Connect while pending does nothing
    EXPECT_FALSE(sender.Msg("Info", "t", "early"));
    const auto start = Clock::now();
    LogSender::Dispose();
    // Dispose must break off the pending connect and not wait for the system's own time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(LogSender::Current(), nullptr);
}

// What the monitor sends that ends the connection, and what it only skips.
TEST_F(LogSenderTest, ReceiveThreadEndsOnBadFramesAndSkipsTextThatIsNotJson) {
    auto prefix = [](std::uint32_t length) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
        return bytes;
    };
    // The first body has 11 bytes, ten of JSON and a trailing space, so its announced length is 4
    // + 11 = 15. The frame itself is well formed and only the missing Action ends the connection.
    // The other two fail on the length alone, before any body is sent.
    const struct {
        const char* name;
        std::string bytes;
    } ending[] = {
        {"JSON without Action", std::string(prefix(15)) + R"({"Data":1})" + " "},
        {"length 4", prefix(4)},
        {"length above the cap", prefix(host::LogClient::kMaxFrameLength + 1)},
    };
    for (const auto& c : ending) {
        // Each case costs the connection, so each one gets a new peer and a new sender.
        MonitorPeer peer;
        LogSender& sender = ConnectTo(peer);
        peer.SendRaw(c.bytes);
        EXPECT_TRUE(Eventually([&] { return !sender.Connected(); })) << c.name;
        EXPECT_FALSE(sender.Msg("Info", "t", "x")) << c.name;
        LogSender::Dispose();
    }

    MonitorPeer peer;
    LogSender& sender = ConnectTo(peer);
    // A well-formed frame whose text is not JSON is skipped, unlike JSON without an Action.
    peer.SendJson("this is not JSON");
    // A good command in pieces: the prefix split, then the body in two writes.
    const std::vector<std::uint8_t> frame =
        host::LogFrame::Frame(host::LogFrame::Message("Filter", host::KeyFilter{"lua"}));
    const std::string bytes(frame.begin(), frame.end());
    // The cuts fall after 2 and 7 bytes: half the prefix, then its other half with 3 body bytes,
    // then the rest.
    for (const std::string& piece : {bytes.substr(0, 2), bytes.substr(2, 5), bytes.substr(7)}) {
        peer.SendRaw(piece);
        // The pause makes it likely that the pieces arrive in separate reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_TRUE(Eventually([&] { return sender.FilterKeys().size() == 1; }));
    EXPECT_TRUE(sender.Connected());
}

TEST_F(LogSenderTest, MonitorGoneDisconnectsAtOnceAndReconnectFindsTheNextOne) {
    auto peer = std::make_unique<MonitorPeer>();
    // Remembered because the second monitor has to listen at the stored address, which Reconnect
    // uses again.
    const int port = peer->port();
    LogSender& sender = ConnectTo(*peer);
    peer->Close();
    // The limit is shorter than the default, since a closed connection should be noticed by the
    // receiver and not by a failing write.
    EXPECT_TRUE(Eventually([&] { return !sender.Connected(); }, 2000));
    EXPECT_FALSE(sender.Msg("Info", "t", "lost"));
    // The first peer has to be gone before another one can listen on the same port.
    peer.reset();

    MonitorPeer next(port);
    sender.Reconnect();
    ASSERT_TRUE(next.WaitConnected());
    ASSERT_TRUE(Eventually([&] { return sender.Connected(); }));
    EXPECT_TRUE(sender.Msg("Info", "t", "back"));
    EXPECT_TRUE(Eventually([&] { return HasRecord(next, "back"); }));
}

TEST_F(LogSenderTest, StalledMonitorNeverBlocksLoggersAndEndsInADisconnect) {
    // This peer accepts the connection but reads nothing, so the socket buffers fill and the
    // sender's writes stall.
    MonitorPeer peer(0, /*reads=*/false);
    LogSender& sender = ConnectTo(peer);
    const std::string line(1024, 'x');
    // 50 MB offered while the monitor reads nothing: the logger only ever waits for the queue.
    int offered = 0;
    // Stops early once Msg returns false, which happens when the time-out ends the connection
    // while lines are still being offered.
    for (int i = 0; i < 50 * 1024 && sender.Msg("Info", "t", line); ++i)
        ++offered;
    EXPECT_GT(offered, 0);
    // Before the write time-out can start, the sender must fill the socket's buffers, which a
    // sanitizer build on a loaded machine does slowly: the bound is generous, the wait ends at
    // the disconnect.
    EXPECT_TRUE(
        Eventually([&] { return !sender.Connected(); }, host::LogClient::kSendTimeoutMs + 30000));
    EXPECT_FALSE(sender.Msg("Info", "t", line));
}

TEST_F(LogSenderTest, ManyThreadsLogEveryLineOnceInIdOrder) {
    MonitorPeer peer;
    LogSender& sender = ConnectTo(peer);
    constexpr int kThreads = 8;
    constexpr int kLines = 10000;
    std::atomic<bool> flowing{true};
    // Mixes Flow messages into the stream while lines are being logged, to show that the two kinds
    // do not tear each other's frames.
    std::thread flow([&] {
        while (flowing.load()) {
            sender.flow(10, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&, t] {
            const std::string tag = fmt::format("t{}", t);
            for (int i = 0; i < kLines; ++i)
                sender.Msg("Info", tag, fmt::format("{}", t * kLines + i));
        });
    }
    for (std::thread& logger : loggers)
        logger.join();
    flowing.store(false);
    // Joined before the test goes on, as the thread refers to locals of this function.
    flow.join();
    // Logged after the other loggers have finished, so its arrival means their lines are in as
    // well.
    sender.Msg("Info", "t", "end");
    ASSERT_TRUE(Eventually([&] { return HasRecord(peer, "end"); }, 20000));
    EXPECT_FALSE(peer.badFrame());
    EXPECT_FALSE(peer.Messages("Flow").empty());

    std::set<std::string> seen;
    std::int64_t lastId = 0;
    for (const nlohmann::json& record : Records(peer)) {
        const std::int64_t id = record["id"];
        // Ids must rise strictly in arrival order across batches. Gaps are allowed, as the count
        // at the end is what finds losses.
        EXPECT_GT(id, lastId);
        lastId = id;
        const std::string msg = record["msg"];
        // Lines tagged system come from the host's own logging, which the connection switched on.
        // They take ids too but are not part of the count.
        if (record["tag"] != "system") {
            EXPECT_TRUE(seen.insert(msg).second) << msg;
        }
    }
    // 8 × 10000 numbered lines and the final "end" make 80001.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines + 1));
}

TEST_F(LogSenderTest, InvalidUtf8LineGoesOutReplacedWithItsBatch) {
    MonitorPeer peer;
    LogSender& sender = ConnectTo(peer);
    // Each of the two bad bytes becomes its own U+FFFD. The good line after it shows that one bad
    // line does not cost the others their delivery.
    sender.Msg("Info", "t", "bad \xff\xfe line");
    sender.Msg("Info", "t", "good line");
    ASSERT_TRUE(Eventually([&] { return HasRecord(peer, "good line"); }));
    EXPECT_TRUE(HasRecord(peer, "bad \xEF\xBF\xBD\xEF\xBF\xBD line"));
}

TEST_F(LogSenderTest, ClientNameAndDebugPathCommands) {
    MonitorPeer peer;
    std::mutex mutex;
    std::vector<std::string> applied;
    LogSender::Hooks hooks;
    // The hook can run on a thread other than the test's, so the list is locked on both sides.
    hooks.debugPath = [&](const std::string& folder) {
        std::lock_guard lock(mutex);
        applied.push_back(folder);
    };
    LogSender::SetHooks(hooks);
    LogSender& sender = ConnectTo(peer);
    sender.logClientName("player one");
    ASSERT_TRUE(Eventually([&] { return !peer.Messages("LogClientName").empty(); }));
    EXPECT_EQ(peer.Messages("LogClientName")[0]["Data"]["name"], "player one");

    const std::string missing = (dir_ / "missing").string();
    peer.SendCommand("DebugPath", host::DebugPathData{missing});
    // Neither a folder that does not exist nor an empty name may reach the hook.
    peer.SendCommand("DebugPath", host::DebugPathData{""});
    peer.SendCommand("DebugPath", host::DebugPathData{dir_.path().string()});
    // Commands are handled in order, so when the valid folder has been applied, the two before it
    // have already been turned down.
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return !applied.empty();
    }));
    std::lock_guard lock(mutex);
    // The hook receives the folder with a slash appended.
    EXPECT_EQ(applied, (std::vector<std::string>{dir_.path().string() + "/"}));
}

}  // namespace
