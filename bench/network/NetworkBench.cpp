// Messages per second and round-trip time of the game network, beside a plain loopback TCP echo
// of the same frame bytes in the same run.
//
//   HostPath/Messages     Lua tables sent with LuaCall.sendMessage (merge period 1 ms),
//                         echoed by the local game server (in process), parsed, queued and
//                         delivered to "netReceiveHandle" (the tick pumped like the frame loop)
//   PlainEcho/Messages    the same frame bytes, one frame per message, written to a plain echo
//                         socket and read back
//   Both message benchmarks keep the same number of messages in flight (kInFlight, topped up
//   kBatch at a time as answers come back), so neither waits for its last answer before sending
//   on: a path with a longer latency (the merge period) is not charged that latency per batch.
//   HostPath/RoundTrip    one message there and back at the default settings (merge period 70)
//   PlainEcho/RoundTrip   one frame there and back
//
// Counters: HostPath/Messages prints vsPlainEcho (its messages per second over the plain
// echo's, measured first in the same run) and vsPlainEchoCpu (the same ratio by the CPU time of
// all the process's threads per message, cpu_ns_per_msg, which a loaded machine disturbs less);
// HostPath/RoundTrip prints vsBudget (its round trip over one merge period plus one frame, 70 ms
// + 16.7 ms); each prints allocs_per_op (C++ heap allocations per message, both processes of the
// path and the in-process server included).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// Messages are sent kBatch at a time whenever at least kBatch of the kInFlight slots are free.
constexpr int kBatch = 200;
constexpr int kInFlight = 10 * kBatch;

// The CPU time of all threads per message (the wall rate is at the mercy of a busy machine's
// scheduler; this is the work itself).
void ReportCpu(benchmark::State& state, double cpuSecondsPerMessage) {
    state.counters["cpu_ns_per_msg"] = cpuSecondsPerMessage * 1e9;
}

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
    std::int64_t received = session.Count();
    std::int64_t sent = received;
    std::int64_t expected = received;
    const bench::AllocWindow allocs;
    const bench::WallTimer timer;
    const bench::ProcessCpuTimer cpu;
    for (auto _ : state) {
        expected += kBatch;
        for (;;) {
            while (sent - received <= kInFlight - kBatch) {
                session.SendBatch(kBatch);
                sent += kBatch;
            }
            if (received >= expected) break;
            session.Pump();
            received = session.Count();
        }
    }
    const double seconds = timer.Seconds();
    const double cpuSeconds = cpu.Seconds();
    // The messages still in flight are drained outside the timed stretch.
    while (session.Count() < sent)
        session.Pump();
    const double messages = static_cast<double>(state.iterations() * kBatch);
    bench::ReportRateVsPeer(state, "vsPlainEcho", "echo", seconds / messages);
    ReportCpu(state, cpuSeconds / messages);
    bench::ReportRateVsPeer(state, "vsPlainEchoCpu", "echo-cpu", cpuSeconds / messages);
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
    // Reads exactly n bytes.
    void Read(size_t n) {
        size_t got = 0;
        while (got < n) {
            const size_t r = ReadSome(n - got);
            if (r == 0) return;
            got += r;
        }
    }
    // Reads what has arrived (waiting for at least one byte), at most n bytes; 0 at the end.
    size_t ReadSome(size_t n) {
        buf_.resize(std::max(buf_.size(), n));
        const ssize_t r = ::recv(client_, buf_.data(), n, 0);
        return r > 0 ? static_cast<size_t>(r) : 0;
    }

private:
    int listen_ = -1;
    int client_ = -1;
    std::thread thread_;
    std::vector<std::uint8_t> buf_;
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
    const size_t frameBytes = frame.size();
    // Counted in bytes: the echo gives frames back in whatever pieces the stream delivers.
    std::int64_t sentBytes = 0;
    std::int64_t receivedBytes = 0;
    std::int64_t expectedBytes = 0;
    const auto inFlightBytes = static_cast<std::int64_t>(kInFlight * frameBytes);
    const auto batchBytes = static_cast<std::int64_t>(batch.size());
    const bench::AllocWindow allocs;
    const bench::WallTimer timer;
    const bench::ProcessCpuTimer cpu;
    for (auto _ : state) {
        expectedBytes += batchBytes;
        for (;;) {
            while (sentBytes - receivedBytes <= inFlightBytes - batchBytes) {
                // One frame per message, as an unmerged sender would write them.
                for (int k = 0; k < kBatch; ++k)
                    echo.Write(frame);
                sentBytes += batchBytes;
            }
            if (receivedBytes >= expectedBytes) break;
            const size_t got = echo.ReadSome(static_cast<size_t>(sentBytes - receivedBytes));
            if (got == 0) {
                state.SkipWithError("the echo closed");
                return;
            }
            receivedBytes += static_cast<std::int64_t>(got);
        }
    }
    const double seconds = timer.Seconds();
    const double cpuSeconds = cpu.Seconds();
    echo.Read(static_cast<size_t>(sentBytes - receivedBytes));
    const double messages = static_cast<double>(state.iterations() * kBatch);
    bench::RecordFloor("echo", seconds / messages);
    bench::RecordFloor("echo-cpu", cpuSeconds / messages);
    ReportCpu(state, cpuSeconds / messages);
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
