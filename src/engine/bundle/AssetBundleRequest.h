#pragma once
// Asynchronous bundle work: opening a bundle file and loading an asset, each run as a job on
// the bundle workers (BundleWorkers.h), polled from the main thread once per frame.
//
// Threads: the job only reads the bundle and decodes; it calls nothing of the host and logs
// nothing. It works on a state shared with the request and publishes its results there before
// setting the done flag (release); the main thread reads them after seeing the flag (acquire).
// isDone(), asset(), allAssets(), assetBundle() and error() are for the main thread;
// progress() is safe from any thread. The first isDone() that sees the work finished logs a
// failure and (for a bundle) announces its scenes.
// Destroying an unfinished request abandons it without waiting: a job that has not started is
// skipped, one under way finishes on its worker and its result is dropped there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/bundle/BundleContent.h"

namespace engine {

class AssetBundle;

class AssetBundleCreateRequest {
public:
    // With `expectedCrc`, the whole file's CRC-32 (as a non-negative number) must equal it;
    // a file that differs fails to open. The check is made while the job reads the file.
    AssetBundleCreateRequest(std::string path, std::uint64_t offset,
                             std::optional<std::int64_t> expectedCrc = std::nullopt);
    ~AssetBundleCreateRequest();
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

    bool isDone();
    // 0 to 1; 1 once the work has finished, whether it succeeded or not.
    float progress() const;
    // The opened bundle once done; nullptr before that and when opening failed.
    std::shared_ptr<AssetBundle> assetBundle();
    // Why opening failed (empty while running and on success).
    const std::string& error();

    struct Work;  // shared by the request and its job

private:
    void Complete();

    const std::shared_ptr<Work> work_;
    bool completed_ = false;  // main thread only, like the two below
    std::string error_;       // taken from the work when completed
    std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundleRequest {
public:
    AssetBundleRequest(std::shared_ptr<BundleContent> content, std::string name, AssetFilter filter,
                       bool withSubAssets);
    ~AssetBundleRequest();
    AssetBundleRequest(const AssetBundleRequest&) = delete;
    AssetBundleRequest& operator=(const AssetBundleRequest&) = delete;

    bool isDone();
    float progress() const;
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

    struct Work;  // shared by the request and its job

private:
    void Complete();

    const std::shared_ptr<Work> work_;
    bool completed_ = false;                            // main thread only, like the two below
    std::vector<std::shared_ptr<const Asset>> assets_;  // taken from the work when completed
    std::string error_;
};

}  // namespace engine
