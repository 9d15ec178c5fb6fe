// Log lines per second from 4 threads through `_l` to a connected loopback monitor (which cuts
// the frames and counts the records), beside the same "Log" frames, one line each, written by
// one thread straight to a socket. Each iteration ends when the monitor has every line.
// Counters: lines/s, and for the logging path the longest single `_l` call in microseconds (a
// slow monitor must never hold a logging thread longer than one lock hold).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/base/Log.h"
#include "engine/prefs/Prefs.h"
#include "host/logging/LogProtocol.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "host/util/TcpConnect.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kThreads = 4;
constexpr int kLinesPerThread = 25000;
// 4 threads × 25000 lines = 100000 lines per iteration. Both benchmarks send this same number, so
// their items per second compare directly.
constexpr int kLines = kThreads * kLinesPerThread;

// Accepts one connection at a time, cuts frames and counts the records in them.
class CountingMonitor {
public:
    // Port 0 lets the kernel pick a free port, which getsockname then writes back into `sa`.
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns; it waits in the backlog until Run accepts it.
    CountingMonitor() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { Run(); });
    }
    // Shutting down the listening socket makes a blocked accept fail on Linux, which ends Run and
    // lets the join return. It does not wake a recv on an accepted connection, so the peer must
    // have closed its end before the monitor is destroyed.
    ~CountingMonitor() {
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    int port() const { return port_; }
    std::int64_t records() const { return records_.load(); }
    // Polls the running total, which is never reset, so callers pass the total they saw earlier
    // plus the lines they expect. Gives up after 60 seconds; the final load decides, so lines
    // counted right at the deadline still pass.
    bool WaitFor(std::int64_t count) const {
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (records_.load() < count && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return records_.load() >= count;
    }

private:
    void Run() {
        for (;;) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            // A new cutter for each connection, so a frame cut off by one disconnect cannot run
            // into the bytes of the next connection.
            host::LogFrameCutter cutter(256u * 1024 * 1024);
            std::vector<std::uint8_t> chunk(256 * 1024);
            std::string body;
            for (;;) {
                const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
                if (n <= 0) break;
                // Chunks from recv do not line up with frames: one may complete several frames or
                // none, so Next is called until it has no further whole frame to give.
                cutter.Feed(chunk.data(), static_cast<std::size_t>(n));
                while (cutter.Next(body) == host::LogFrameCutter::Status::Frame) {
                    // The 16 characters are the exact start of the body, so this relies on
                    // "Action" being the first key and on JSON without spaces. Frames of another
                    // action are not counted.
                    if (body.compare(0, 16, R"({"Action":"Log",)") != 0) continue;
                    std::int64_t count = 0;
                    // Counts the keys instead of parsing the JSON, which keeps the monitor cheap:
                    // three records in a frame add 3. Quotes inside a log text are escaped in
                    // JSON, so the text cannot produce a false match. The 5 is the length of the
                    // searched key with its colon.
                    for (std::size_t at = body.find(R"("id":)"); at != std::string::npos;
                         at = body.find(R"("id":)", at + 5))
                        ++count;
                    records_ += count;
                }
            }
            ::close(fd);
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Added to by the monitor's thread while the benchmark's thread polls it, hence atomic.
    std::atomic<std::int64_t> records_{0};
};

std::string Line(int thread, int i) {
    return "bench line " + std::to_string(thread) + "/" + std::to_string(i) +
           " with some typical text of a log line";
}

void BM_LogLinesThroughTheSender(benchmark::State& state) {
    engine::Log::SetConsole(false);
    // The process id keeps the preferences of benchmark processes running at once apart.
    const std::string prefs = (std::filesystem::temp_directory_path() /
                               ("bench-logmonitor-" + std::to_string(::getpid()) + ".db"))
                                  .string();
    engine::Prefs::Open(prefs);
    CountingMonitor monitor;
    // The port is known only once the monitor is bound, so the monitor is built first, and the
    // preference is in place before Init runs.
    engine::Prefs::SetString(host::LogSender::kMonitorPref,
                             R"({"ip":"127.0.0.1","port":)" + std::to_string(monitor.port()) + "}");
    host::LogSender& sender = host::LogSender::Instance();
    sender.Init();
    // Waiting here keeps the connection setup out of the timed iterations.
    while (!sender.Connected())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host::_l::isPrint.store(true);
    std::int64_t longestNs = 0;
    for (auto _ : state) {
        const std::int64_t before = monitor.records();
        std::atomic<std::int64_t> longest{0};
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &longest] {
                std::int64_t mine = 0;
                for (int i = 0; i < kLinesPerThread; ++i) {
                    const std::string text = Line(t, i);
                    // The text is built before the clock is read, so only the `_l` call itself
                    // counts towards the longest call.
                    const auto a = Clock::now();
                    host::_l::l(text);
                    const auto ns =
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - a)
                            .count();
                    if (ns > mine) mine = ns;
                }
                // Each thread merges its own maximum once, at its end, so the timed calls do not
                // contend for the shared atomic. A failed exchange reloads `seen`, and the loop
                // stops once the stored value is at least `mine`: with 5000 and 8000 ns, 8000
                // remains whichever thread finishes first.
                std::int64_t seen = longest.load();
                while (mine > seen && !longest.compare_exchange_weak(seen, mine)) {
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // The iteration's time is taken after this wait, so it includes delivery to the monitor
        // and not just the logging calls.
        if (!monitor.WaitFor(before + kLines)) state.SkipWithError("lines lost");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        longestNs = std::max(longestNs, longest.load());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["longest_l_call_us"] = static_cast<double>(longestNs) / 1000.0;
    host::_l::isPrint.store(false);
    // The sender goes before the preferences close, and the files are deleted only after that. The
    // "-wal" and "-shm" names are SQLite's companion files; removing one that does not exist is
    // not an error.
    host::LogSender::Dispose();
    engine::Prefs::Close();
    std::filesystem::remove(prefs);
    std::filesystem::remove(prefs + "-wal");
    std::filesystem::remove(prefs + "-shm");
}
BENCHMARK(BM_LogLinesThroughTheSender)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SameFramesStraightToASocket(benchmark::State& state) {
    CountingMonitor monitor;
    const host::TcpConnectResult connection =
        host::TcpConnect::Connect("127.0.0.1", monitor.port(), 2000);
    if (!connection.ok()) {
        state.SkipWithError("no connection");
        return;
    }
    // Ids run on across iterations, so no record repeats an earlier one's id.
    std::int32_t id = 1;
    for (auto _ : state) {
        const std::int64_t before = monitor.records();
        const auto start = Clock::now();
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kLinesPerThread; ++i) {
                host::LogData record{id++, "Info", "12:00:00.000", "system", Line(t, i)};
                // The array holds a single record, so an iteration sends 100000 frames; building
                // them is part of the measured time.
                const std::vector<std::uint8_t> frame = host::LogFrame::Frame(
                    host::LogFrame::Message("Log", nlohmann::ordered_json::array({record})));
                std::size_t sent = 0;
                // send may take only part of a frame, so the rest goes out from the offset
                // reached. MSG_NOSIGNAL turns a closed peer into an error return instead of a
                // SIGPIPE that would end the process; lines lost that way show up in WaitFor
                // below.
                while (sent < frame.size()) {
                    const ssize_t n = ::send(connection.fd, frame.data() + sent,
                                             frame.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
            }
        }
        if (!monitor.WaitFor(before + kLines)) state.SkipWithError("lines lost");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    ::close(connection.fd);
}
BENCHMARK(BM_SameFramesStraightToASocket)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
