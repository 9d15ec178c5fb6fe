/*
 * Runs a real game server as a child process and connects the host's network code to it, so that
 * tests can watch both ends. Incoming data travels from the network threads to the notification
 * center, and from there, only while the test thread pumps, into a Lua list that is read back as
 * Delivered records. The server's side is observed and steered over HTTP through its status and
 * control requests. A test normally connects, waits for an action, provokes something on the
 * server and pumps until the effect shows. Waiting without pumping would deliver nothing to the
 * scripts.
 */
#pragma once
// The fixture of the game network tests: the local game server started on port 0 with its HTTP
// port (the control channel), a Lua state whose "netReceiveHandle" collects every table it is
// given, and a pump that runs the notification center's tick like the frame loop does. Every
// test ends by disposing the bridge and checking that no network thread is left.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "engine/platform/PlatformInfo.h"
#include "host/config/Settings.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/script/NotifyCenter.h"
#include "host/net/transport/CommunicationFactory.h"
#include "host/net/transport/NetThread.h"
#include "host/script/LuaCallBinding.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace net_transport_test {

using namespace std::chrono_literals;

// One table handed to "netReceiveHandle" or to a response callback, by the keys the tests read.
struct Delivered {
    // The -1 defaults match the fallbacks used in Tables(), so a key absent from the Lua table can
    // be told from a real 0.
    std::int64_t moduleId = -1;
    std::int64_t actionId = -1;
    std::int64_t msgId = -1;
    std::int64_t code = -1;
    std::string description;
};

class GameServerProcess {
public:
    explicit GameServerProcess(const std::string& outputFile)
        : process_({HOSTDEV_PATH, "game", "--port", "0", "--http-port", "0"}, outputFile) {
        port = process_.WaitForListeningPort();
        if (process_.WaitForOutput("http listening on 127.0.0.1:", 10s)) {
            const std::string out = process_.Output();
            const auto at = out.find("http listening on 127.0.0.1:");
            httpPort =
                std::stoi(out.substr(at + std::string("http listening on 127.0.0.1:").size()));
        }
    }
    // A failed request yields "no answer" instead of an exception, so a test comparing the reply
    // with "ok" fails with a readable message.
    std::string Control(const std::string& command) const {
        httplib::Client client("127.0.0.1", httpPort);
        auto res = client.Post("/control", command, "text/plain");
        return res ? res->body : "no answer";
    }
    // Parsing runs without exceptions. A missing or malformed reply gives a value that is not an
    // object, which callers must allow for; Events() turns it into an empty list.
    nlohmann::json Status() const {
        httplib::Client client("127.0.0.1", httpPort);
        auto res = client.Get("/status");
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    std::vector<std::string> Events() const {
        auto status = Status();
        if (!status.is_object()) return {};
        return status["events"].get<std::vector<std::string>>();
    }
    // rfind with position 0 can match only at the start of the event, so this is a prefix test.
    // Each call fetches the whole event list again, and an unreachable server counts as 0.
    size_t CountEvents(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : Events())
            n += e.rfind(prefix, 0) == 0;
        return n;
    }

    int port = 0;
    int httpPort = 0;

private:
    testing_support::ChildProcess process_;
};

class NetworkFixture : public ::testing::Test {
protected:
    // The handler must exist before the first tick, and the handshake key must be set before a
    // test connects. The static network values are reset because they outlive a single test. If an
    // assertion here fails, the test body is skipped but TearDown() still runs.
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir, {"", "", ""});
        host::SingleLogMgr::Dispose();
        host::MessageMgr::Dispose();
        host::NetConstants::MERGE_PACKECT_TIME = 70;
        host::NetConstants::SESSION_ID.Set("");
        // The settings hand the handshake key to the protocol constants (the server's is the same
        // development default).
        host::NetConstants::SetSignKey(host::Settings::Instance().keys.handshake_sign_key);
        server = std::make_unique<GameServerProcess>((dir / "server.txt").string());
        ASSERT_GT(server->port, 0);
        ASSERT_GT(server->httpPort, 0);
        host::RegisterLuaCall(lua);
        ASSERT_TRUE(lua.DoString(R"(
            received = {}
            function netReceiveHandle(t) received[#received + 1] = t end
        )"));
    }

    // The order matters: the bridge is disposed first so that its threads can end, they are joined
    // next, and only then do the notification center and its pointer to the Lua state go. The key
    // is set again because a test may have replaced it with a wrong one.
    void TearDown() override {
        // Current() is used with a null check because a test may have no bridge at this point.
        if (auto bridge = host::InstructionBrideg::Current()) bridge->Dispose();
        host::NetThread::JoinAll();
        EXPECT_EQ(host::NetThread::Count(), 0u) << "a network thread outlived the bridge";
        host::NotifyCenter::Dispose();
        host::NotifyCenter::SetLuaState(nullptr);
        host::MessageMgr::Dispose();
        host::NetConstants::SetSignKey(host::Settings::Instance().keys.handshake_sign_key);
        host::NetConstants::SESSION_ID.Set("");
        host::NetConstants::MERGE_PACKECT_TIME = 70;
        testing_support::HostSandbox::Leave();
    }

    std::shared_ptr<host::InstructionBrideg> Bridge() {
        return host::InstructionBrideg::Instance();
    }

    // Chooses the local game server and connects (no reconnection notices for `window` ms).
    void ConnectSocket(std::int64_t window = 15000, int timeout = 2000) {
        Bridge()->initCommunication("127.0.0.1", server->port, "", host::CommunicationType::SOCKET);
        // This does not wait for the outcome; callers follow it with WaitForAction() or Pump().
        Bridge()->Connect(window, 0, timeout);
    }

    // Ticks the notification center until `done` holds or the deadline passes.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds deadline = 10s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            // The tick comes before the check, so done sees what this round delivered. One tick
            // may not empty the queues, which is why the loop keeps ticking.
            host::NotifyCenter::Instance()->Tick();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        // A last look without a tick, for a condition that came true during the final sleep.
        return done();
    }
    void PumpFor(std::chrono::milliseconds span) {
        // The condition never holds, so the whole span is spent ticking. Tests use this to show
        // that something does not happen.
        Pump([] { return false; }, span);
    }

    // The list is read afresh from Lua on each call and is never cleared here, so it holds
    // everything delivered since the test began, oldest first.
    std::vector<Delivered> Tables(const char* global = "received") {
        std::vector<Delivered> out;
        const engine::LuaTable list = lua.Globals().GetTable(global);
        for (std::int64_t k = 1; k <= list.Length(); ++k) {
            const engine::LuaTable t = list.GetTable(k);
            out.push_back({t.GetInt("moduleId", -1), t.GetInt("actionId", -1),
                           t.GetInt("msgId", -1), t.GetInt("code", -1),
                           t.GetString("description")});
        }
        return out;
    }
    size_t CountAction(std::int64_t action, const char* global = "received") {
        size_t n = 0;
        for (const auto& t : Tables(global))
            n += t.actionId == action;
        return n;
    }
    bool WaitForAction(std::int64_t action, std::chrono::milliseconds deadline = 10s) {
        // Earlier deliveries count too: if the action has already arrived, this returns after a
        // single tick. Waiting for a second occurrence needs Pump() with CountAction() compared to
        // 2.
        return Pump([&] { return CountAction(action) > 0; }, deadline);
    }
    bool Logged(std::string_view text) const { return log.Contains(text); }
    // Counts lines, not occurrences: a line containing the text twice adds 1.
    size_t LoggedCount(std::string_view text) const {
        size_t n = 0;
        for (const auto& line : log.Lines())
            n += line.text.find(text) != std::string::npos;
        return n;
    }

    // Members are destroyed in reverse order, so the server object goes before the directory that
    // holds its output file.
    testing_support::TempDir dir;
    engine::LogCapture log;
    std::unique_ptr<GameServerProcess> server;
    engine::LuaState lua;
};

}  // namespace net_transport_test
