// One large content bundle (1000 assets): opening it, listing it, and loading every asset.
#include <unistd.h>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"

namespace {

// Keep this a multiple of 4: BM_LoadCachedByBareName wraps around at it and must land on a panel
// index again.
constexpr int kAssets = 1000;

// The bundle file, written once per run into the temporary folder and removed at exit.
struct BenchBundle {
    std::string path;
    BenchBundle() {
        // The process id in the name keeps benchmark processes running at the same time from
        // sharing a file.
        path = (std::filesystem::temp_directory_path() /
                ("gamehost-bench-" + std::to_string(getpid()) + ".abc"))
                   .string();
        engine::BundleWriter writer;
        for (int i = 0; i < kAssets; ++i) {
            const std::string n = std::to_string(i);
            // Spreads four kinds of asset evenly, 250 of each; index 4, for instance, becomes
            // panel4.prefab.json holding an object named Panel4.
            switch (i % 4) {
                case 0:
                    writer.Add(
                        "Assets/Res/UI/panel" + n + ".prefab.json",
                        R"({"objects": [{"name": "Panel)" + n +
                            R"(", "components": [{"type": "Image", "fields": {"color": [1, 1, 1, 1]}}]}]})");
                    break;
                case 1:
                    writer.Add(
                        "Assets/Res/Anim/clip" + n + ".anim.json",
                        R"({"length": 1.5, "loop": true, "curves": [{"path": "x", "keys": [0, 1, 2]}]})");
                    break;
                case 2:
                    writer.Add("Assets/Res/Config/table" + n + ".csv",
                               std::string(512, static_cast<char>('a' + i % 26)));
                    break;
                default:
                    writer.Add(
                        "Assets/Res/Lua/module" + n + ".lua.bytes",
                        "local M = {}\nfunction M.f(x) return x * " + n + " end\nreturn M\n");
                    break;
            }
        }
        writer.WriteFile(path);
    }
    ~BenchBundle() { std::filesystem::remove(path); }
};

const std::string& BundlePath() {
    // Built on the first call and destroyed at program exit. The benchmarks call BundlePath before
    // their loops, so writing the file is not timed.
    static BenchBundle bundle;
    return bundle.path;
}

void BM_OpenBundle(benchmark::State& state) {
    const std::string& path = BundlePath();
    for (auto _ : state) {
        // The bundle goes out of scope at the end of each iteration, so releasing it is timed
        // along with opening it.
        auto bundle = engine::AssetBundle::LoadFromFile(path, engine::AssetBundle::kPrefixSize);
        benchmark::DoNotOptimize(bundle.get());
    }
}
BENCHMARK(BM_OpenBundle)->Unit(benchmark::kMicrosecond);

void BM_ListAssetNames(benchmark::State& state) {
    // Opened once outside the loop, so only the listing is timed.
    auto bundle = engine::AssetBundle::LoadFromFile(BundlePath(), engine::AssetBundle::kPrefixSize);
    for (auto _ : state) {
        auto names = bundle->GetAllAssetNames();
        benchmark::DoNotOptimize(names.data());
    }
    // Counts assets, not listings: 10 iterations report 10000 items.
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_ListAssetNames)->Unit(benchmark::kMicrosecond);

// Open, list and load every asset: the work of bringing a whole bundle into memory.
void BM_OpenListAndLoadAll(benchmark::State& state) {
    const std::string& path = BundlePath();
    for (auto _ : state) {
        // Opening inside the loop gives each iteration its own bundle object, so its loads do not
        // start from one that an earlier iteration filled.
        auto bundle = engine::AssetBundle::LoadFromFile(path, engine::AssetBundle::kPrefixSize);
        for (const std::string& name : bundle->GetAllAssetNames()) {
            // Asked for as the base type Asset because the names cover all four kinds.
            auto asset = bundle->LoadAsset<engine::Asset>(name);
            benchmark::DoNotOptimize(asset.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_OpenListAndLoadAll)->Unit(benchmark::kMillisecond);

// Loading assets already decoded: the cost of a lookup by bare name.
void BM_LoadCachedByBareName(benchmark::State& state) {
    auto bundle = engine::AssetBundle::LoadFromFile(BundlePath(), engine::AssetBundle::kPrefixSize);
    // Loads everything once before timing, so that the loop below measures repeated loads from the
    // same bundle.
    for (const std::string& name : bundle->GetAllAssetNames())
        bundle->LoadAsset<engine::Asset>(name);
    int i = 0;
    for (auto _ : state) {
        // The name has neither folder nor extension: "panel8" stands for
        // Assets/Res/UI/panel8.prefab.json. Building this string is part of the measured time.
        auto asset = bundle->LoadAsset<engine::TemplateAsset>("panel" + std::to_string(i));
        benchmark::DoNotOptimize(asset.get());
        // Panels exist only at multiples of 4, hence the step: 0, 4, 8 and so on to 996, then (996
        // + 4) % 1000 = 0 again.
        i = (i + 4) % kAssets;
    }
}
BENCHMARK(BM_LoadCachedByBareName);

}  // namespace
