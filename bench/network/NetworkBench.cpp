// Messages per second and round-trip time of the game network, beside a plain loopback TCP echo
// of the same frame bytes in the same run.
//
//   HostPath/Messages     a batch of Lua tables sent with LuaCall.sendMessage (merge period
//                         1 ms), echoed by the local game server (in process), parsed, queued and
//                         delivered to "netReceiveHandle" (the tick pumped like the frame loop)
//   PlainEcho/Messages    the same frame bytes, one frame per message, written in the same batch
//                         size to a plain echo socket and read back
//   HostPath/RoundTrip    one message there and back at the default settings (merge period 70)
//   PlainEcho/RoundTrip   one frame there and back
//
// Counters: HostPath/Messages prints vsPlainEcho (its messages per second over the plain
// echo's, measured first in the same run); HostPath/RoundTrip prints vsBudget (its round trip
// over one merge period plus one frame, 70 ms + 16.7 ms); each prints allocs_per_op (C++ heap
// allocations per message, both processes of the path and the in-process server included).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "BenchSupport.h"
#include "GameServer.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "host/config/Settings.h"
#include "host/logging/_l.h"
#include "host/net/process/InstructionBrideg.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/ProtocolData.h"
#include "host/net/script/NotifyCenter.h"
#include "host/script/LuaCallBinding.h"

namespace {

constexpr int kBatch = 200;

// The local game server and a connected client with a Lua state.
class HostSession {
public:
    HostSession() {
        engine::Log::SetConsole(getenv("BENCH_LOG") != nullptr);
        host::_l::isPrint = getenv("BENCH_LOG") != nullptr;
        host::Settings::Instance();  // hands the handshake key to the protocol constants
        std::string error;
        server_.Listen(0, -1, &error);
        serverThread_ = std::thread([this] { server_.Serve(); });
        host::RegisterLuaCall(lua);
        lua.DoString(R"(
            LuaCall.AddMessage(50, "Echo", 1)
            LuaCall.AddMessageIntField(50, "n", 1, 0)
            LuaCall.AddMessageStringField(50, "text", 2, "")
            count = 0
            function netReceiveHandle(t) if t.actionId == 50 then count = count + 1 end end
            function sendBatch(n)
                for i = 1, n do LuaCall.sendMessage(3, 50, {ver = 1, n = i, text = "hello"}) end
            end
        )");
        auto bridge = host::InstructionBrideg::Instance();
        bridge->initCommunication("127.0.0.1", server_.port(), "", host::CommunicationType::SOCKET);
        bridge->Connect(15000, 0, 2000);
        while (!bridge->isConnect())
            Pump();
        sendBatch_ = lua.GetGlobalFunction("sendBatch");
    }
    ~HostSession() {
        if (auto bridge = host::InstructionBrideg::Current()) bridge->Dispose();
        host::NotifyCenter::Dispose();
        host::NotifyCenter::SetLuaState(nullptr);
        server_.Stop();
        serverThread_.join();
        host::MessageMgr::Dispose();  // the next session registers the schemas again
    }
    void Pump() {
        host::NotifyCenter::Instance()->Tick();
        std::this_thread::yield();
    }
    std::int64_t Count() { return lua.GetGlobal("count").AsInt(); }
    void SendBatch(int n) { sendBatch_.Call(n); }

    engine::LuaState lua;

private:
    hostdev::GameServer server_;
    std::thread serverThread_;
    engine::LuaFunction sendBatch_;
};

void HostPathMessages(benchmark::State& state) {
    host::NetConstants::MERGE_PACKECT_TIME = 1;
    HostSession session;
    std::int64_t expected = session.Count();
    const bench::AllocWindow allocs;
    const bench::WallTimer timer;
    for (auto _ : state) {
        session.SendBatch(kBatch);
        expected += kBatch;
        while (session.Count() < expected)
            session.Pump();
    }
    const double messages = static_cast<double>(state.iterations() * kBatch);
    bench::ReportRateVsPeer(state, "vsPlainEcho", "echo", timer.Seconds() / messages);
    allocs.Report(state, messages);
    state.SetItemsProcessed(state.iterations() * kBatch);
    host::NetConstants::MERGE_PACKECT_TIME = 70;
}

void HostPathRoundTrip(benchmark::State& state) {
    host::NetConstants::MERGE_PACKECT_TIME = 70;
    HostSession session;
    std::int64_t expected = session.Count();
    const bench::WallTimer timer;
    for (auto _ : state) {
        session.SendBatch(1);
        ++expected;
        while (session.Count() < expected) {
            session.Pump();
            // A frame loop at 60 frames per second ticks the notification center once per frame;
            // pumping faster measures the network alone.
        }
    }
    const double seconds = timer.Seconds() / static_cast<double>(state.iterations());
    state.counters["vsBudget"] = seconds / ((70.0 + 1000.0 / 60.0) / 1000.0);
    state.SetItemsProcessed(state.iterations());
}

// A plain echo server on loopback: whatever arrives goes back.
class PlainEcho {
public:
    PlainEcho() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(listen_, 1);
        socklen_t len = sizeof sa;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                ::send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            ::close(fd);
        });
        client_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::connect(client_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    ~PlainEcho() {
        ::shutdown(client_, SHUT_RDWR);
        ::close(client_);
        thread_.join();
        ::close(listen_);
    }
    void Write(const std::vector<std::uint8_t>& bytes) {
        ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void Read(size_t n) {
        std::vector<std::uint8_t> buf(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(client_, buf.data() + got, n - got, 0);
            if (r <= 0) return;
            got += static_cast<size_t>(r);
        }
    }

private:
    int listen_ = -1;
    int client_ = -1;
    std::thread thread_;
};

// The frame of one echo message, as the host would write it.
std::vector<std::uint8_t> EchoFrame() {
    auto msg = std::make_shared<host::DefMessage>(50, 1);
    msg->Set("n", std::int32_t(1));
    msg->Set("text", std::string("hello"));
    host::ProtocolData frame;
    auto i = host::NetConstants::Make(3, 50);
    i->message = msg;
    frame.Add(i);
    host::IoBuffer io = frame.Gen();
    return std::vector<std::uint8_t>(io.DataBuffer().begin(),
                                     io.DataBuffer().begin() + io.Length());
}

void PlainEchoMessages(benchmark::State& state) {
    PlainEcho echo;
    const auto frame = EchoFrame();
    std::vector<std::uint8_t> batch;
    for (int k = 0; k < kBatch; ++k)
        batch.insert(batch.end(), frame.begin(), frame.end());
    const bench::AllocWindow allocs;
    const bench::WallTimer timer;
    for (auto _ : state) {
        // One frame per message, as an unmerged sender would write them.
        for (int k = 0; k < kBatch; ++k)
            echo.Write(frame);
        echo.Read(batch.size());
    }
    const double messages = static_cast<double>(state.iterations() * kBatch);
    bench::RecordFloor("echo", timer.Seconds() / messages);
    allocs.Report(state, messages);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void PlainEchoRoundTrip(benchmark::State& state) {
    PlainEcho echo;
    const auto frame = EchoFrame();
    for (auto _ : state) {
        echo.Write(frame);
        echo.Read(frame.size());
    }
    state.SetItemsProcessed(state.iterations());
}

// The plain echo first: the host path's ratio reads its figure of the same run.
BENCHMARK(PlainEchoMessages)->Name("PlainEcho/Messages")->UseRealTime()->MinTime(2.0);
BENCHMARK(PlainEchoRoundTrip)
    ->Name("PlainEcho/RoundTrip")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HostPathMessages)->Name("HostPath/Messages")->UseRealTime()->MinTime(2.0);
BENCHMARK(HostPathRoundTrip)
    ->Name("HostPath/RoundTrip")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
