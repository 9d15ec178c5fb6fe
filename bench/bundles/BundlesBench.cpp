// A start-up set of content bundles: 32 files of about 1 MiB each (32 MiB in all), written once
// into the temporary folder.
//
//   BM_ReadAndCrc       the floor: read every file once and CRC-32 it (1 MiB blocks)
//   BM_VerifyAndLoad    what start-up does: load all 32 through ResourceMgr's asynchronous
//                       queue (at most 21 at once, polled per frame) with each file's CRC-32
//                       checked against its manifest value (ResourceMgr::SetCrcSource: the
//                       engine's worker checks the file as it reads it), cache their asset
//                       names, then unload them
//   BM_VerifyThenLoad   the same work in two passes: every file's CRC-32 checked on the main
//                       thread first (as the download manager checks a file), then the
//                       unchecked load; for information
//   BM_LoadOnly         the loading part alone (no checksums)
//
// Goal: BM_VerifyAndLoad within 1.5x of BM_ReadAndCrc; the counter "vsFloor" is the ratio to
// the floor measured first in the same run. Both read from the page cache after the first
// iteration, so the comparison is of the work done on the bytes, not of the disk.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/bundle/BundleWriter.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/util/CrcUtil.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 32;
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

double& FloorSeconds() {
    static double seconds = 0;
    return seconds;
}

void ReportVsFloor(benchmark::State& state, double seconds) {
    const double perIteration = seconds / static_cast<double>(state.iterations());
    if (FloorSeconds() > 0) state.counters["vsFloor"] = perIteration / FloorSeconds();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Set().bytes));
}

void BM_ReadAndCrc(benchmark::State& state) {
    const BundleSet& set = Set();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& file : set.files)
            sum += host::CrcUtil::Crc32File(file);
        benchmark::DoNotOptimize(sum);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FloorSeconds() = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_ReadAndCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads the whole set through the manager's queue; false when a bundle did not load.
bool LoadAll() {
    host::ResourceMgr& mgr = host::ResourceMgr::Instance();
    bool finished = false;
    mgr.LoadBundlesAsync(Set().names, {}, [&] { finished = true; });
    while (!finished) {
        mgr.Update();  // one frame of the loading queue
        if (!finished) std::this_thread::yield();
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

void BM_VerifyAndLoad(benchmark::State& state) {
    UseTheSet(true);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!LoadAll()) {
            state.SkipWithError("a bundle did not load (or failed its checksum)");
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ForgetTheSet();
    ReportVsFloor(state, seconds);
}
BENCHMARK(BM_VerifyAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyThenLoad(benchmark::State& state) {
    const BundleSet& set = Set();
    UseTheSet(false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool current = true;
        for (std::size_t i = 0; i < set.files.size(); ++i)
            current = current && host::CrcUtil::Crc32File(set.files[i]) == set.crcs[i];
        if (!current) {
            state.SkipWithError("checksum mismatch");
            break;
        }
        if (!LoadAll()) {
            state.SkipWithError("a bundle did not load");
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ForgetTheSet();
    ReportVsFloor(state, seconds);
}
BENCHMARK(BM_VerifyThenLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loading part alone (no checksums), to show how the total splits.
void BM_LoadOnly(benchmark::State& state) {
    UseTheSet(false);
    for (auto _ : state) {
        if (!LoadAll()) {
            state.SkipWithError("a bundle did not load");
            break;
        }
    }
    ForgetTheSet();
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
