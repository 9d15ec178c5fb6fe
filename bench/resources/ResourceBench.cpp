// The start-up bundle set (32 bundles, 32 MiB in all, downloaded and current): verifying and
// loading it, beside the floor of reading the same bytes and computing their CRC-32 once.
//
//   BM_ReadAndCrcOnce         the floor: every bundle file read in 1 MiB blocks and CRC'd
//   BM_VerifyAndLoad          ResourceDownloadMgr decides that every bundle is current
//                             (VerifyAndDownloadAssetsBundle -> FINISH), each file's CRC-32 is
//                             checked against its record (as a download run checks a file it
//                             fetched), and the bundle is opened from the file GetRealFilePath
//                             names, at offset 32, with its asset names listed (what bundle
//                             loading does when it opens a bundle)
//   BM_VerifyLoadAndReadAll   the same, and every asset read out of the bundles as well (the
//                             engine's per-entry reads; for information)
// Goal: BM_VerifyAndLoad within 1.5x of BM_ReadAndCrcOnce. The ratio is printed as the counter
// "vsFloor" (the floor runs first, in the same process).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 32;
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
    std::vector<std::string> crcs;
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
            crcs.push_back(crc);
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
        if (!loaded) std::fprintf(stderr, "bench_resources: the manifests did not load\n");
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

double& FloorSeconds() {
    static double seconds = 0;
    return seconds;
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
    for (std::size_t i = 0; i < set.names.size(); ++i) {
        const std::string file = mgr.GetRealFilePath(set.names[i]);
        if (std::to_string(host::CrcUtil::Crc32File(file)) != set.crcs[i]) return false;
        auto bundle = engine::AssetBundle::LoadFromFile(file, engine::AssetBundle::kPrefixSize);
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

void Report(benchmark::State& state, double seconds) {
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    const double perIteration = seconds / static_cast<double>(state.iterations());
    if (FloorSeconds() > 0) state.counters["vsFloor"] = perIteration / FloorSeconds();
}

void BM_ReadAndCrcOnce(benchmark::State& state) {
    const auto& files = Set().files;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& file : files)
            benchmark::DoNotOptimize(host::CrcUtil::Crc32File(file));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    FloorSeconds() = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_ReadAndCrcOnce)->Unit(benchmark::kMillisecond);

void RunVerifyAndLoad(benchmark::State& state, bool readAssets) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!VerifyAndLoad(readAssets)) {
            state.SkipWithError("a bundle is not current or cannot be opened");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, seconds);
}

void BM_VerifyAndLoad(benchmark::State& state) {
    RunVerifyAndLoad(state, false);
}
BENCHMARK(BM_VerifyAndLoad)->Unit(benchmark::kMillisecond);

void BM_VerifyLoadAndReadAll(benchmark::State& state) {
    RunVerifyAndLoad(state, true);
}
BENCHMARK(BM_VerifyLoadAndReadAll)->Unit(benchmark::kMillisecond);

}  // namespace
