// WebUtil's RequestData and RequestFile of one large body (256 MiB; GAMEHOST_BENCH_WEB_MIB sets
// another size) from the local content server (hostdev content), beside plain libcurl (the easy
// interface) fetching the same body in the same run:
//
//   BM_Curl_ToMemory         the peer: libcurl into a growing std::string
//   BM_WebUtil_RequestData   WebUtil.RequestData, its routine polled at 60 frames per second,
//                            until the action has the bytes; "vsCurl" is its rate over the peer's
//   BM_Curl_ToFile           the peer: libcurl into a file
//   BM_Curl_ToFileSynced     the same, flushed to the disk at the end (fsync), for information:
//                            the engine's request makes a file durable before it renames it
//                            (it starts the write-back while the body arrives, so its final
//                            fdatasync has little left to do)
//   BM_WebUtil_RequestFile   WebUtil.RequestFile at 60 frames per second; "vsCurl" likewise,
//                            "vsCurlSynced" over the synced peer
//   BM_PeakRss_CurlToFile    the peak resident memory growth of libcurl writing the file, in a
//                            process of its own, after a first small transfer there
//                            ("peak_rss_mib")
//   BM_PeakRss_RequestFile   the same for RequestFile; "vsCurl" is its growth over the peer's
//
// Goals: both "vsCurl" rates at least 0.8; RequestFile's "vsCurl" memory growth at most 1.5
// (the body is streamed to disk, never held in memory).

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "host/core/GameMgr.h"
#include "host/http/WebUtil.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class Runner final : public engine::Component {};

std::size_t BodyBytes() {
    const char* mib = std::getenv("GAMEHOST_BENCH_WEB_MIB");
    const long value = mib ? std::atol(mib) : 256;
    return static_cast<std::size_t>(value > 0 ? value : 256) << 20;
}

// The served body and the content server, made once for the run.
struct Fixture {
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::ChildProcess> server;
    std::string url;
    std::string smallUrl;  // 1 MiB, for warming a process up

    Fixture() {
        fs::create_directories(dir / "served");
        {
            std::ofstream out(dir / "served/body.bin", std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>(i * 131 + 7);
            for (std::size_t n = 0; n < BodyBytes(); n += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        server = std::make_unique<testing_support::ChildProcess>(
            std::vector<std::string>{HOSTDEV_PATH, "content", "--port", "0", "--root",
                                     (dir / "served").string()},
            (dir / "content.out").string());
        const std::string root =
            "http://127.0.0.1:" + std::to_string(server->WaitForListeningPort()) + "/";
        url = root + "body.bin";
        smallUrl = root + "small.bin";
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// libcurl's easy interface into memory (`file` empty) or into `file` (with `sync`, flushed to
// the disk at the end, as the engine's request makes a downloaded file durable before it
// renames it into place); the bytes received.
std::size_t CurlGet(const std::string& url, const std::string& file, bool sync = false) {
    CURL* curl = curl_easy_init();
    std::string body;
    FILE* out = file.empty() ? nullptr : std::fopen(file.c_str(), "wb");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (out) {
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    }
    curl_easy_perform(curl);
    curl_off_t received = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_cleanup(curl);
    if (out && sync) {
        std::fflush(out);
        ::fsync(::fileno(out));
    }
    if (out) std::fclose(out);
    return static_cast<std::size_t>(received);
}

// One WebUtil request (into memory or `file`), its routine on a runner of a fresh application
// stepped at 60 frames per second; the bytes delivered (memory) or written (file).
std::size_t WebUtilGet(const std::string& url, const std::string& file) {
    engine::App app;
    auto* object = engine::GameObject::Create("Runner");
    host::GameMgr::Instance().SceneRunner = object->AddComponent<Runner>();
    bool done = false;
    std::size_t bytes = 0;
    auto action = [&](const host::WebUtil::Result& result) {
        done = true;
        bytes = result.error ? 0 : result.body.size();
    };
    if (file.empty()) {
        host::WebUtil::RequestData(url, action);
    } else {
        host::WebUtil::RequestFile(url, file, action);
    }
    const auto frame = std::chrono::microseconds(1000000 / 60);
    auto next = std::chrono::steady_clock::now();
    while (!done) {
        app.Step(1, 1.0f / 60.0f);
        next += frame;
        std::this_thread::sleep_until(next);
    }
    engine::World::DestroyAll();
    host::GameMgr::DropInstance();
    if (!file.empty()) bytes = fs::exists(file) ? fs::file_size(file) : 0;
    return bytes;
}

void Transfer(benchmark::State& state, bool webUtil, bool toFile, const char* peer,
              bool sync = false) {
    Fixture& fixture = Shared();
    const std::string file = toFile ? (fixture.dir / "out.bin").string() : std::string();
    double seconds = 0;
    for (auto _ : state) {
        bench::WallTimer timer;
        const std::size_t bytes =
            webUtil ? WebUtilGet(fixture.url, file) : CurlGet(fixture.url, file, sync);
        seconds += timer.Seconds();
        if (bytes != BodyBytes()) state.SkipWithError("short transfer");
        if (!file.empty()) fs::remove(file);
    }
    const double perOp = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BodyBytes()));
    if (webUtil) {
        bench::ReportRateVsPeer(state, "vsCurl", peer, perOp);
        if (toFile) bench::ReportRateVsPeer(state, "vsCurlSynced", "curl_file_synced", perOp);
    } else {
        bench::RecordFloor(peer, perOp);
    }
}

// Kilobytes of a "Vm...:" line of /proc/self/status.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// The peak resident memory growth (bytes) of one transfer into a file, in a child process.
double PeakRssGrowth(bool webUtil) {
    Fixture& fixture = Shared();
    const std::string file = (fixture.dir / "rss.bin").string();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // A first small transfer of the same kind, so that what every process sets up once
        // (the application, libcurl) is not counted.
        webUtil ? WebUtilGet(fixture.smallUrl, file) : CurlGet(fixture.smallUrl, file);
        fs::remove(file);
        // Resets the peak to the current resident size (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKb("VmRSS:");
        webUtil ? WebUtilGet(fixture.url, file) : CurlGet(fixture.url, file);
        const double growth = static_cast<double>(StatusKb("VmHWM:") - before) * 1024.0;
        (void)!::write(pipeFds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    double growth = 0;
    (void)!::read(pipeFds[0], &growth, sizeof growth);
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    fs::remove(file);
    return growth;
}

void PeakRss(benchmark::State& state, bool webUtil) {
    double growth = 0;
    for (auto _ : state)
        growth = PeakRssGrowth(webUtil);
    state.counters["peak_rss_mib"] = growth / (1 << 20);
    if (webUtil) {
        // A time-like ratio: growth over the peer's growth (below 1 is less memory).
        bench::ReportVsFloor(state, "vsCurl", "curl_rss", growth);
    } else {
        bench::RecordFloor("curl_rss", growth);
    }
}

void BM_Curl_ToMemory(benchmark::State& state) {
    Transfer(state, false, false, "curl_memory");
}
void BM_WebUtil_RequestData(benchmark::State& state) {
    Transfer(state, true, false, "curl_memory");
}
void BM_Curl_ToFile(benchmark::State& state) {
    Transfer(state, false, true, "curl_file");
}
void BM_Curl_ToFileSynced(benchmark::State& state) {
    Transfer(state, false, true, "curl_file_synced", true);
}
void BM_WebUtil_RequestFile(benchmark::State& state) {
    Transfer(state, true, true, "curl_file");
}
void BM_PeakRss_CurlToFile(benchmark::State& state) {
    PeakRss(state, false);
}
void BM_PeakRss_RequestFile(benchmark::State& state) {
    PeakRss(state, true);
}

struct Quiet {
    Quiet() {
        engine::Log::SetConsole(false);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    }
} quiet;

}  // namespace

BENCHMARK(BM_Curl_ToMemory)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebUtil_RequestData)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Curl_ToFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Curl_ToFileSynced)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebUtil_RequestFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakRss_CurlToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakRss_RequestFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
