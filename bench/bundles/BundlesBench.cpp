// A start-up set of content bundles: 32 files of about 1 MiB each (32 MiB in all), written once
// into the temporary folder.
//
//   BM_ReadAndCrc      the floor: read every file once and CRC-32 it (1 MiB blocks)
//   BM_LoadOnly        the loading part of it alone
//   BM_VerifyAndLoad   what start-up does: check each file's CRC-32 against its manifest value
//                      (as the resource download manager does), then load all 32 through
//                      ResourceMgr's asynchronous queue (at most 21 at once, polled per frame)
//                      and cache their asset names, then unload them
//
// Goal: BM_VerifyAndLoad within 1.5x of BM_ReadAndCrc. Both read from the page cache after the
// first iteration, so the comparison is of the work done on the bytes, not of the disk.

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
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
        }
    }
    ~BundleSet() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string FileOf(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return files[i];
        return "";
    }
};

const BundleSet& Set() {
    static BundleSet set;
    return set;
}

void BM_ReadAndCrc(benchmark::State& state) {
    const BundleSet& set = Set();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& file : set.files)
            sum += host::CrcUtil::Crc32File(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_ReadAndCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyAndLoad(benchmark::State& state) {
    const BundleSet& set = Set();
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    host::ResourceMgr::SetFilePathSource(
        [&set](const std::string& name) { return set.FileOf(name); });
    for (auto _ : state) {
        for (std::size_t i = 0; i < set.files.size(); ++i) {
            if (host::CrcUtil::Crc32File(set.files[i]) != set.crcs[i]) {
                state.SkipWithError("checksum mismatch");
                return;
            }
        }
        host::ResourceMgr& mgr = host::ResourceMgr::Instance();
        bool finished = false;
        mgr.LoadBundlesAsync(set.names, {}, [&] { finished = true; });
        while (!finished) {
            mgr.Update();  // one frame of the loading queue
            if (!finished) std::this_thread::yield();
        }
        if (mgr.LoadedCount() != kBundles) state.SkipWithError("a bundle did not load");
        host::ResourceMgr::Dispose();
    }
    host::ResourceMgr::SetFilePathSource({});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}
BENCHMARK(BM_VerifyAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loading part alone (no checksums), to show how the total splits.
void BM_LoadOnly(benchmark::State& state) {
    const BundleSet& set = Set();
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    host::ResourceMgr::SetFilePathSource(
        [&set](const std::string& name) { return set.FileOf(name); });
    for (auto _ : state) {
        host::ResourceMgr& mgr = host::ResourceMgr::Instance();
        bool finished = false;
        mgr.LoadBundlesAsync(set.names, {}, [&] { finished = true; });
        while (!finished) {
            mgr.Update();
            if (!finished) std::this_thread::yield();
        }
        host::ResourceMgr::Dispose();
    }
    host::ResourceMgr::SetFilePathSource({});
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
