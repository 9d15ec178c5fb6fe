/*
 * Runs bundle opening and asset loading on worker threads and hands the results to the thread that
 * polls. Each request owns a shared Work object that the job shares too: the constructor fills in
 * the inputs and posts it, Run writes the results and raises `finished`, and Complete moves them
 * into the request. Nothing reaches the request by itself, so errors are logged and bundles are
 * built only when an accessor that calls Complete is used. No mutex is needed, because the flag
 * decides which side may touch the results.
 */
#include "engine/bundle/AssetBundleRequest.h"

#include <atomic>
#include <filesystem>
#include <functional>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWorkers.h"

namespace engine {
namespace {

// What both kinds of work share: the progress, the done flag and the abandoned flag.
struct Flags {
    // Only an indication for display; relaxed order is enough because no other data depends on it.
    std::atomic<float> progress{0.0f};
    std::atomic<bool> finished{false};
    std::atomic<bool> abandoned{false};  // set by the request's destructor

    void Finish() {
        progress.store(1.0f, std::memory_order_relaxed);
        // Must come last. The release store pairs with the acquire load in Complete, so a poller
        // that sees true also sees the results written before it.
        finished.store(true, std::memory_order_release);
    }
};

// Posts the job that runs `work`. When no worker can take it, the work fails at once with
// `error` set instead of its caller.
template <class Work>
void Post(const std::shared_ptr<Work>& work) {
    // The job holds the work, so an abandoned request cannot pull it away from under the job.
    if (BundleWorkers::Post([work] {
            // Checked only before the work starts: an abandoned job still in the queue is skipped,
            // while one already running goes on to its end.
            if (!work->abandoned.load(std::memory_order_relaxed)) work->Run();
        }))
        return;
    work->error = "cannot start a loader thread";
    // Marks the failed work as finished, so the next poll reports the error instead of waiting
    // forever.
    work->Finish();
}

}  // namespace

// ---- opening a bundle ----

struct AssetBundleCreateRequest::Work : Flags {
    std::string path;
    std::uint64_t offset = 0;
    std::optional<std::int64_t> expectedCrc;
    std::shared_ptr<BundleContent> content;  // written by the job before `finished`
    std::string error;                       // likewise

    void Run() {
        try {
            // Progress moves in coarse steps: 0 while queued, 0.1 when started, 0.8 once the
            // archive has been read, then 1.
            progress.store(0.1f, std::memory_order_relaxed);
            std::string why;
            auto archive = BundleArchive::OpenFile(path, offset, why, expectedCrc);
            progress.store(0.8f, std::memory_order_relaxed);
            if (archive) {
                content = std::make_shared<BundleContent>(
                    std::filesystem::path(path).filename().string(), std::move(archive));
            } else {
                error = std::move(why);
            }
        } catch (const std::exception& failure) {
            // Complete takes any content as success, so none may remain beside an error.
            content.reset();
            error = std::string("cannot open bundle ") + path + ": " + failure.what();
        }
        Finish();
    }
};

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path, std::uint64_t offset,
                                                   std::optional<std::int64_t> expectedCrc)
    : work_(std::make_shared<Work>()) {
    work_->path = std::move(path);
    work_->offset = offset;
    work_->expectedCrc = expectedCrc;
    // Posted last, because a worker may start at once and reads the inputs without a lock.
    Post(work_);
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    // Does not wait for the job, which keeps the Work alive through its own reference.
    work_->abandoned.store(true, std::memory_order_relaxed);
}

float AssetBundleCreateRequest::progress() const {
    // Does not call Complete, so progress can read 1 before the bundle has been built.
    return work_->progress.load(std::memory_order_relaxed);
}

void AssetBundleCreateRequest::Complete() {
    if (completed_ || !work_->finished.load(std::memory_order_acquire)) return;
    // Set before adopting, so a failure there is reported once and not tried again on the next
    // poll.
    completed_ = true;
    error_ = std::move(work_->error);
    try {
        if (work_->content) {
            // Done here and not in Run, because adopting announces scenes, which belongs on the
            // main thread.
            bundle_ = AssetBundle::Adopt(std::move(work_->content));
        } else {
            Log::Error("AssetBundle.LoadFromFileAsync: " + error_);
        }
    } catch (const std::exception& error) {
        error_ = error.what();
        Log::Error("AssetBundle.LoadFromFileAsync: " + error_);
    }
}

bool AssetBundleCreateRequest::isDone() {
    Complete();
    return completed_;
}

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() {
    Complete();
    return bundle_;
}

const std::string& AssetBundleCreateRequest::error() {
    static const std::string kNone;
    Complete();
    // Until completion the worker may still be writing its error, so callers get a reference to a
    // constant empty string instead.
    return completed_ ? error_ : kNone;
}

// ---- loading an asset ----

struct AssetBundleRequest::Work : Flags {
    std::shared_ptr<BundleContent> content;
    std::string name;
    AssetFilter filter;
    bool withSubAssets = false;
    std::vector<std::shared_ptr<const Asset>> assets;  // written by the job before `finished`
    std::string error;                                 // likewise

    // Sets no progress of its own, so an asset request goes straight from 0 to 1.
    void Run() {
        try {
            const int index = content->Find(name);
            // Tested before the index, so an unloaded bundle is reported as such even when the
            // name is unknown.
            if (content->closed()) {
                error = "the bundle is unloaded";
            } else if (index < 0) {
                error = "no asset named " + name;
            } else if (withSubAssets) {
                assets = content->LoadWithSubAssets(index, filter, error);
            } else if (auto asset = content->Load(index, filter, error)) {
                assets.push_back(std::move(asset));
            }
        } catch (const std::exception& failure) {
            assets.clear();
            error = failure.what();
        }
        // A plain load must end with an asset or an error. With sub-assets, an empty list may just
        // mean that nothing matched the filter.
        if (assets.empty() && error.empty() && !withSubAssets) error = "no asset";
        Finish();
    }
};

AssetBundleRequest::AssetBundleRequest(std::shared_ptr<BundleContent> content, std::string name,
                                       AssetFilter filter, bool withSubAssets)
    : work_(std::make_shared<Work>()) {
    work_->content = std::move(content);
    work_->name = std::move(name);
    work_->filter = filter;
    work_->withSubAssets = withSubAssets;
    Post(work_);
}

AssetBundleRequest::~AssetBundleRequest() {
    work_->abandoned.store(true, std::memory_order_relaxed);
}

float AssetBundleRequest::progress() const {
    return work_->progress.load(std::memory_order_relaxed);
}

void AssetBundleRequest::Complete() {
    if (completed_ || !work_->finished.load(std::memory_order_acquire)) return;
    completed_ = true;
    assets_ = std::move(work_->assets);
    error_ = std::move(work_->error);
    // Judged by the error and not by the list, so an empty sub-asset result without an error is
    // not logged.
    if (!error_.empty()) {
        Log::Error("AssetBundle " + work_->content->name() + ": cannot load " + work_->name + ": " +
                   error_);
    }
}

bool AssetBundleRequest::isDone() {
    Complete();
    return completed_;
}

std::shared_ptr<const Asset> AssetBundleRequest::asset() {
    Complete();
    // For a load with sub-assets this is the first in the list; with an empty list or an
    // unfinished job it is null.
    return completed_ && !assets_.empty() ? assets_.front() : nullptr;
}

const std::vector<std::shared_ptr<const Asset>>& AssetBundleRequest::allAssets() {
    static const std::vector<std::shared_ptr<const Asset>> kNone;
    Complete();
    // The reference stays valid while the request lives, but one taken before completion refers to
    // the constant empty list and never fills up, so ask again once done.
    return completed_ ? assets_ : kNone;
}

const std::string& AssetBundleRequest::error() {
    static const std::string kNone;
    Complete();
    return completed_ ? error_ : kNone;
}

}  // namespace engine
