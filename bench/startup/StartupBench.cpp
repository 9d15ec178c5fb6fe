// The start-up bundle set (32 bundles of about 1 MiB each, 32 MiB in all) measured through the
// two paths that start-up takes, side by side, each beside its own floor of reading the same
// bytes and computing their CRC-32 once (CrcUtil::Crc32File over every file: 256 KiB blocks,
// page-aligned). Each set is written once into the temporary folder and removed at exit. Both read
// from the page cache after the first iteration, so the comparison is of the work done on the
// bytes, not of the disk.
//
// The rows with a ratio run the path and the floor in each iteration, in alternating order, so
// that both meet the same machine load, clock and caches (a floor timed in a benchmark of its
// own ran up to 1.5x faster or slower than the same floor minutes later on a shared machine).
// Their counters: "vsFloor" the path's wall time over the floor's, "vsFloorCpu" the same by the
// CPU time of the whole process (every thread), "mainVsFloorCpu" the main thread's part of the
// path's CPU over the floor's, "floor_ms" the floor's wall time per iteration. The Time column
// is the path's wall time alone; the CPU column is the main thread's over path and floor.
//
// Through ResourceMgr's loading queue (16 assets of 64 KiB per bundle):
//   BM_LoadQueue_ReadAndCrc       the floor alone, for its absolute figure
//   BM_LoadQueue_VerifyAndLoad    load all 32 through ResourceMgr's asynchronous queue (at most
//                                 21 at once) with each file's CRC-32 checked against its
//                                 manifest value (ResourceMgr::SetCrcSource: the engine's
//                                 worker checks the file as it reads it), cache their asset
//                                 names, then unload them. The main thread runs one frame of
//                                 the queue every 50 us and sleeps in between, as a frame loop
//                                 waits for its next frame: a loop that spun on Update() and
//                                 yield() kept a core busy for the whole load and was counted
//                                 as the path's CPU
//   BM_LoadQueue_VerifyThenLoad   the same work in two passes: every file's CRC-32 checked on the
//                                 main thread first (as the download manager checks a file),
//                                 then the unchecked load; for information
//   BM_LoadQueue_LoadOnly         the loading part alone (no checksums)
//
// Through ResourceDownloadMgr's check of downloaded bundles (8 assets of 128 KiB per bundle):
//   BM_DownloadCheck_ReadAndCrcOnce        the floor alone, for its absolute figure
//   BM_DownloadCheck_VerifyAndLoad         ResourceDownloadMgr decides that every bundle is
//                                          current (VerifyAndDownloadAssetsBundle -> FINISH),
//                                          then LoadCheckedBundle opens each from the file
//                                          GetRealFilePath names, at offset 32, checking the
//                                          whole file against its record in the same read (one
//                                          open, one pass over the bytes), and its asset names
//                                          are listed
//   BM_DownloadCheck_VerifyLoadAndReadAll  the same, and every asset read out of the bundles as
//                                          well (the engine's per-entry reads; for information)
//
// Like the host's main, the program pins the local zone first (host::LocalTime::PinDefaultZone):
// without it glibc re-reads the zone file for every entry of every bundle opened, and the
// engine's directory reads take turns.
//
// Goal: each VerifyAndLoad within 1.15x of the floor of its set.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "BenchSupport.h"

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/core/GameMgr.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/LocalTime.h"

namespace {

namespace fs = std::filesystem;

// The host's main pins the local zone before anything else (bundle opens convert every entry's
// time); start-up is measured in the same process state. Runs before main, before any thread.
[[maybe_unused]] const bool kZonePinned = (host::LocalTime::PinDefaultZone(), true);

constexpr int kBundles = 32;

// The floor: every file read once in 256 KiB blocks and CRC'd (CrcUtil::Crc32File).
void ReadAndCrc(const std::vector<std::string>& files) {
    std::int64_t sum = 0;
    for (const std::string& file : files)
        sum += host::CrcUtil::Crc32File(file);
    benchmark::DoNotOptimize(sum);
}

// Runs `path` and the floor over `files` in each iteration, in alternating order, so that both
// meet the same machine load, clock and caches: "vsFloor" is the path's wall time over the
// floor's, "vsFloorCpu" the same by the process CPU time (every thread). The iteration time is
// the path's wall time alone (register with UseManualTime). `path` gives false on a failure,
// which ends the benchmark with `failure`.
template <class Path>
void RunBesideFloor(benchmark::State& state, const std::vector<std::string>& files,
                    std::int64_t bytes, Path&& path, const char* failure) {
    double pathWall = 0, pathCpu = 0, pathMainCpu = 0, floorWall = 0, floorCpu = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        bool ok = true;
        for (const bool floorNow : {floorFirst, !floorFirst}) {
            const bench::ProcessCpuTimer cpu;
            const bench::ThreadCpuTimer mainCpu;
            const bench::WallTimer wall;
            if (floorNow) {
                ReadAndCrc(files);
            } else {
                ok = path();
            }
            const double seconds = wall.Seconds();
            (floorNow ? floorCpu : pathCpu) += cpu.Seconds();
            (floorNow ? floorWall : pathWall) += seconds;
            if (!floorNow) {
                pathMainCpu += mainCpu.Seconds();
                state.SetIterationTime(seconds);
            }
        }
        floorFirst = !floorFirst;
        if (!ok) {
            state.SkipWithError(failure);
            return;
        }
    }
    if (floorWall > 0) state.counters["vsFloor"] = pathWall / floorWall;
    if (floorCpu > 0) {
        state.counters["vsFloorCpu"] = pathCpu / floorCpu;
        state.counters["mainVsFloorCpu"] = pathMainCpu / floorCpu;
    }
    state.counters["floor_ms"] = floorWall / static_cast<double>(state.iterations()) * 1e3;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

// --- through ResourceMgr's loading queue ---------------------------------------------------
namespace load_queue {

constexpr int kAssetsPerBundle = 16;
constexpr int kAssetBytes = 64 * 1024;

struct BundleSet {
    fs::path folder;
    std::vector<std::string> names;
    std::vector<std::string> files;
    std::vector<std::int64_t> crcs;
    std::unordered_map<std::string, std::size_t> indexOf;
    std::uint64_t bytes = 0;

    BundleSet() {
        folder = fs::temp_directory_path() / fmt::format("gamehost-bundles-{}", getpid());
        fs::create_directories(folder);
        std::mt19937 random(7);
        for (int b = 0; b < kBundles; ++b) {
            // Stored, not deflated: bundles carry already-compressed textures and audio.
            engine::BundleWriter writer(engine::BundleWriter::Compression::Store);
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                std::string data(kAssetBytes, '\0');
                for (auto& c : data)
                    c = static_cast<char>(random());
                const char* ext = a % 3 == 0 ? "png" : (a % 3 == 1 ? "prefab" : "wav");
                writer.Add(fmt::format("Assets/Res/B{}/asset{}.{}", b, a, ext), std::move(data));
            }
            names.push_back(fmt::format("platform/res/b{}.ab", b));
            files.push_back((folder / fmt::format("b{}.abc", b)).string());
            writer.WriteFile(files.back());
            crcs.push_back(host::CrcUtil::Crc32File(files.back()));
            bytes += fs::file_size(files.back());
            indexOf[names.back()] = names.size() - 1;
        }
    }
    ~BundleSet() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string FileOf(const std::string& name) const {
        const auto found = indexOf.find(name);
        return found == indexOf.end() ? "" : files[found->second];
    }
    std::optional<std::int64_t> CrcOf(const std::string& name) const {
        const auto found = indexOf.find(name);
        if (found == indexOf.end()) return std::nullopt;
        return crcs[found->second];
    }
};

const BundleSet& Set() {
    static BundleSet set;
    return set;
}

// The floor alone, for its absolute figure.
void BM_LoadQueue_ReadAndCrc(benchmark::State& state) {
    for (auto _ : state)
        ReadAndCrc(Set().files);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Set().bytes));
}
BENCHMARK(BM_LoadQueue_ReadAndCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame period of the polling loop. The main thread sleeps between frames, as a frame
// loop waits for its next frame, so that the CPU counted is the work of the frames (starting
// loads, taking finished bundles, caching their names) and not a busy wait: a loop of
// Update() and std::this_thread::yield() kept one core busy for the whole load, which was
// most of the process's CPU beyond the floor. The period is far below a real frame so that
// the wall time is not stretched by it: the workers always have queued loads (21 in flight,
// fewer workers), so a finished load waits at most one period to be taken.
constexpr auto kFramePeriod = std::chrono::microseconds(50);

// Loads the whole set through the manager's queue; false when a bundle did not load.
bool LoadAll() {
    host::ResourceMgr& mgr = host::ResourceMgr::Instance();
    bool finished = false;
    mgr.LoadBundlesAsync(Set().names, {}, [&] { finished = true; });
    while (!finished) {
        mgr.Update();  // one frame of the loading queue
        if (!finished) std::this_thread::sleep_for(kFramePeriod);
    }
    const bool all = mgr.LoadedCount() == kBundles;
    host::ResourceMgr::Dispose();
    return all;
}

void UseTheSet(bool checked) {
    const BundleSet& set = Set();
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    host::ResourceMgr::SetFilePathSource(
        [&set](const std::string& name) { return set.FileOf(name); });
    host::ResourceMgr::CrcSource crcs;
    if (checked) crcs = [&set](const std::string& name) { return set.CrcOf(name); };
    host::ResourceMgr::SetCrcSource(std::move(crcs));
}

void ForgetTheSet() {
    host::ResourceMgr::SetFilePathSource({});
    host::ResourceMgr::SetCrcSource({});
}

void BM_LoadQueue_VerifyAndLoad(benchmark::State& state) {
    UseTheSet(true);
    RunBesideFloor(state, Set().files, static_cast<std::int64_t>(Set().bytes), LoadAll,
                   "a bundle did not load (or failed its checksum)");
    ForgetTheSet();
}
BENCHMARK(BM_LoadQueue_VerifyAndLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LoadQueue_VerifyThenLoad(benchmark::State& state) {
    const BundleSet& set = Set();
    UseTheSet(false);
    RunBesideFloor(
        state, set.files, static_cast<std::int64_t>(set.bytes),
        [&set] {
            for (std::size_t i = 0; i < set.files.size(); ++i) {
                if (host::CrcUtil::Crc32File(set.files[i]) != set.crcs[i]) return false;
            }
            return LoadAll();
        },
        "a checksum did not match or a bundle did not load");
    ForgetTheSet();
}
BENCHMARK(BM_LoadQueue_VerifyThenLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

// The loading part alone (no checksums), to show how the total splits.
void BM_LoadQueue_LoadOnly(benchmark::State& state) {
    UseTheSet(false);
    for (auto _ : state) {
        if (!LoadAll()) {
            state.SkipWithError("a bundle did not load");
            break;
        }
    }
    ForgetTheSet();
}
BENCHMARK(BM_LoadQueue_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace load_queue

// --- through ResourceDownloadMgr's check of downloaded bundles -----------------------------
namespace download_check {

constexpr int kAssetsPerBundle = 8;
constexpr std::size_t kAssetSize = 128 * 1024;  // 1 MiB per bundle

std::string Bytes(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

// The content set, written once per run into a temporary folder and removed at exit.
struct BenchSet {
    fs::path root;
    std::vector<std::string> names;
    std::vector<std::string> files;
    std::string standardCrc;

    BenchSet() {
        root = fs::temp_directory_path() / ("gamehost-bench-res-" + std::to_string(getpid()));
        fs::create_directories(root / "writable/resdata");
        fs::create_directories(root / "packaged");
        engine::PlatformInfo::SetFolders((root / "data").string(), (root / "packaged").string(),
                                         (root / "writable").string());
        host::FileUtils::Dispose();
        engine::Log::SetConsole(false);
        host::DynamicResMap downloaded;
        host::ResCrcTempData standard{"http://127.0.0.1:1/", {}};
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = "bench/bundle" + std::to_string(i) + ".ab";
            const std::string resName = host::BundleFileName::ResName(name);
            const std::string file = (root / "writable/resdata" / resName).string();
            fs::create_directories(fs::path(file).parent_path());
            engine::BundleWriter writer(engine::BundleWriter::Compression::Store);
            for (int a = 0; a < kAssetsPerBundle; ++a)
                writer.Add("Assets/Res/Data/blob" + std::to_string(a) + ".bytes",
                           Bytes(kAssetSize, static_cast<unsigned>(i * 100 + a)));
            writer.WriteFile(file);
            const std::string crc = std::to_string(host::CrcUtil::Crc32File(file));
            names.push_back(name);
            files.push_back(file);
            downloaded.Set({name, resName, crc, "v1/", 0});
            host::ResFileTempData entry;
            entry.Name = name;
            entry.FileName = resName;
            entry.FilePath = "v1/";
            entry.FileCrc = crc;
            entry.FileSize = static_cast<int>(fs::file_size(file));
            standard.data.push_back(entry);
        }
        host::FileUtils& fu = host::FileUtils::Instance();
        fu.WriteFile((root / "packaged/constRes.dat").string(), "[]");
        host::ResManifest::SaveResList((root / "writable/downloadRes.dat").string(), downloaded);
        const std::string text = host::ResManifest::WriteResCrc(standard);
        fu.WriteFile((root / "writable/res_crc.txt").string(), text);
        standardCrc = host::ResManifest::CrcText(text);

        // The manager's maps, loaded once as at start-up.
        host::ResourceDownloadMgr::Hooks hooks;
        hooks.storedResCrc = [crc = standardCrc] { return crc; };
        host::ResourceDownloadMgr::SetHooks(hooks);
        bool loaded = false;
        auto handle = engine::RoutineScheduler::Start(
            0, host::ResourceDownloadMgr::Instance().LoadCfg([&] { loaded = true; }, {}));
        // Frames until the routine ends (its file reads run on the web request's worker).
        for (int frame = 1; engine::RoutineScheduler::IsRunning(handle) && frame < 5000; ++frame) {
            engine::RoutineScheduler::SetClock(frame, frame * 0.016, frame * 0.016);
            engine::RoutineScheduler::RunFramePhase();
            engine::RoutineScheduler::RunEndOfFramePhase();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!loaded) std::fprintf(stderr, "bench_startup: the manifests did not load\n");
    }
    ~BenchSet() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BenchSet& Set() {
    static BenchSet set;
    return set;
}

std::int64_t TotalBytes() {
    std::int64_t total = 0;
    for (const auto& file : Set().files)
        total += static_cast<std::int64_t>(fs::file_size(file));
    return total;
}

// Verifies and opens every bundle; false when one is not current or cannot be opened.
bool VerifyAndLoad(bool readAssets) {
    const BenchSet& set = Set();
    auto& mgr = host::ResourceDownloadMgr::Instance();
    bool current = false;
    mgr.VerifyAndDownloadAssetsBundle(set.names,
                                      [&](host::VerifyAssetsBundleReturnType type) {
                                          current =
                                              type == host::VerifyAssetsBundleReturnType::FINISH;
                                      },
                                      {});
    if (!current) return false;
    for (const std::string& name : set.names) {
        auto bundle = mgr.LoadCheckedBundle(name);
        if (!bundle) return false;
        const std::vector<std::string> assets = bundle->GetAllAssetNames();
        benchmark::DoNotOptimize(assets.data());
        if (readAssets) {
            for (const std::string& asset : assets)
                benchmark::DoNotOptimize(bundle->LoadAsset<engine::Asset>(asset).get());
        }
        bundle->Unload(false);
    }
    return true;
}

// The floor alone, for its absolute figure.
void BM_DownloadCheck_ReadAndCrcOnce(benchmark::State& state) {
    for (auto _ : state)
        ReadAndCrc(Set().files);
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_DownloadCheck_ReadAndCrcOnce)->Unit(benchmark::kMillisecond);

void BM_DownloadCheck_VerifyAndLoad(benchmark::State& state) {
    RunBesideFloor(
        state, Set().files, TotalBytes(), [] { return VerifyAndLoad(false); },
        "a bundle is not current or cannot be opened");
}
BENCHMARK(BM_DownloadCheck_VerifyAndLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DownloadCheck_VerifyLoadAndReadAll(benchmark::State& state) {
    RunBesideFloor(
        state, Set().files, TotalBytes(), [] { return VerifyAndLoad(true); },
        "a bundle is not current or cannot be opened");
}
BENCHMARK(BM_DownloadCheck_VerifyLoadAndReadAll)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace download_check
}  // namespace
