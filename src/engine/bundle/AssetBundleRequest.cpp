#include "engine/bundle/AssetBundleRequest.h"

#include <filesystem>
#include <functional>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"

namespace engine {
namespace {

// Starts `run` on the request's worker thread. When no thread can be had, the request fails at
// once instead of its caller.
void StartWorker(std::thread& worker, std::function<void()> run, std::string& error,
                 std::atomic<float>& progress, std::atomic<bool>& finished) {
    try {
        worker = std::thread(std::move(run));
    } catch (const std::exception& failure) {
        error = std::string("cannot start a loader thread: ") + failure.what();
        progress.store(1.0f, std::memory_order_relaxed);
        finished.store(true, std::memory_order_release);
    }
}

}  // namespace

// ---- opening a bundle ----

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path, std::uint64_t offset)
    : path_(std::move(path)), offset_(offset) {
    StartWorker(
        worker_, [this] { Run(); }, error_, progress_, finished_);
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    if (worker_.joinable()) worker_.join();
}

void AssetBundleCreateRequest::Run() {
    try {
        progress_.store(0.1f, std::memory_order_relaxed);
        std::string error;
        auto archive = BundleArchive::OpenFile(path_, offset_, error);
        progress_.store(0.8f, std::memory_order_relaxed);
        if (archive) {
            content_ = std::make_shared<BundleContent>(
                std::filesystem::path(path_).filename().string(), std::move(archive));
        } else {
            error_ = std::move(error);
        }
    } catch (const std::exception& error) {
        content_.reset();
        error_ = std::string("cannot open bundle ") + path_ + ": " + error.what();
    }
    progress_.store(1.0f, std::memory_order_relaxed);
    finished_.store(true, std::memory_order_release);
}

void AssetBundleCreateRequest::Complete() {
    if (completed_ || !finished_.load(std::memory_order_acquire)) return;
    completed_ = true;
    if (worker_.joinable()) worker_.join();
    try {
        if (content_) {
            bundle_ = AssetBundle::Adopt(std::move(content_));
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
    return completed_ ? error_ : kNone;
}

// ---- loading an asset ----

AssetBundleRequest::AssetBundleRequest(std::shared_ptr<BundleContent> content, std::string name,
                                       AssetFilter filter, bool withSubAssets)
    : content_(std::move(content)),
      name_(std::move(name)),
      filter_(filter),
      withSubAssets_(withSubAssets) {
    StartWorker(
        worker_, [this] { Run(); }, error_, progress_, finished_);
}

AssetBundleRequest::~AssetBundleRequest() {
    if (worker_.joinable()) worker_.join();
}

void AssetBundleRequest::Run() {
    try {
        const int index = content_->Find(name_);
        if (content_->closed()) {
            error_ = "the bundle is unloaded";
        } else if (index < 0) {
            error_ = "no asset named " + name_;
        } else if (withSubAssets_) {
            assets_ = content_->LoadWithSubAssets(index, filter_, error_);
        } else if (auto asset = content_->Load(index, filter_, error_)) {
            assets_.push_back(std::move(asset));
        }
    } catch (const std::exception& error) {
        assets_.clear();
        error_ = error.what();
    }
    if (assets_.empty() && error_.empty() && !withSubAssets_) error_ = "no asset";
    progress_.store(1.0f, std::memory_order_relaxed);
    finished_.store(true, std::memory_order_release);
}

void AssetBundleRequest::Complete() {
    if (completed_ || !finished_.load(std::memory_order_acquire)) return;
    completed_ = true;
    if (worker_.joinable()) worker_.join();
    if (!error_.empty()) {
        Log::Error("AssetBundle " + content_->name() + ": cannot load " + name_ + ": " + error_);
    }
}

bool AssetBundleRequest::isDone() {
    Complete();
    return completed_;
}

std::shared_ptr<const Asset> AssetBundleRequest::asset() {
    Complete();
    return completed_ && !assets_.empty() ? assets_.front() : nullptr;
}

const std::vector<std::shared_ptr<const Asset>>& AssetBundleRequest::allAssets() {
    static const std::vector<std::shared_ptr<const Asset>> kNone;
    Complete();
    return completed_ ? assets_ : kNone;
}

const std::string& AssetBundleRequest::error() {
    static const std::string kNone;
    Complete();
    return completed_ ? error_ : kNone;
}

}  // namespace engine
