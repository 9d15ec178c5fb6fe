#pragma once
// Asynchronous bundle work: opening a bundle file and loading an asset, each on its own worker
// thread, polled from the main thread once per frame.
//
// Threads: the worker thread only reads the bundle and decodes; it calls nothing of the host
// and logs nothing. It publishes its results before setting the done flag (release); the main
// thread reads them after seeing the flag (acquire). isDone(), asset(), allAssets(),
// assetBundle() and error() are for the main thread; progress() is safe from any thread.
// The first isDone() that sees the work finished joins the worker, logs a failure and (for a
// bundle) announces its scenes. Destroying an unfinished request waits for its worker.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/bundle/BundleContent.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest {
public:
    AssetBundleCreateRequest(std::string path, std::uint64_t offset);
    ~AssetBundleCreateRequest();
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

    bool isDone();
    // 0 to 1; 1 once the work has finished, whether it succeeded or not.
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    // The opened bundle once done; nullptr before that and when opening failed.
    std::shared_ptr<AssetBundle> assetBundle();
    // Why opening failed (empty while running and on success).
    const std::string& error();

private:
    void Run();
    void Complete();

    const std::string path_;
    const std::uint64_t offset_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> finished_{false};
    std::shared_ptr<BundleContent> content_;  // written by the worker before finished_
    std::string error_;                       // likewise
    bool completed_ = false;                  // main thread only
    std::shared_ptr<AssetBundle> bundle_;     // main thread only
    std::thread worker_;
};

class AssetBundleRequest {
public:
    AssetBundleRequest(std::shared_ptr<BundleContent> content, std::string name, AssetFilter filter,
                       bool withSubAssets);
    ~AssetBundleRequest();
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

    bool isDone();
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    // The loaded asset (the main asset for a load with sub-assets); nullptr before done and on
    // failure.
    std::shared_ptr<const Asset> asset();
    template <class T>
    std::shared_ptr<const T> asset() {
        return std::dynamic_pointer_cast<const T>(asset());
    }
    // Everything the load gave: one asset, or the asset and its sub-assets of the asked type.
    const std::vector<std::shared_ptr<const Asset>>& allAssets();
    const std::string& error();

private:
    void Run();
    void Complete();

    const std::shared_ptr<BundleContent> content_;
    const std::string name_;
    const AssetFilter filter_;
    const bool withSubAssets_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> finished_{false};
    std::vector<std::shared_ptr<const Asset>> assets_;  // written by the worker before finished_
    std::string error_;                                 // likewise
    bool completed_ = false;                            // main thread only
    std::thread worker_;
};

}  // namespace engine
