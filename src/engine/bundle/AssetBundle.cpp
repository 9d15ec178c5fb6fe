/*
 * Opens bundle archives and serves their assets by name, turning failures into logged errors.
 * LoadFromFile and LoadFromMemory open an archive, wrap it in a BundleContent and pass it to
 * Adopt, which builds the bundle and announces its scenes; the asynchronous path reaches Adopt
 * later, through its request. Loads look a name up in the content and let it decode the entry. The
 * content is shared with requests, so it can outlive the bundle, and Unload closes it explicitly
 * instead of relying on the last reference.
 */
#include "engine/bundle/AssetBundle.h"

#include <filesystem>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/Log.h"
#include "engine/bundle/SceneAnnouncer.h"

namespace engine {
namespace {

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

AssetBundle::AssetBundle(std::shared_ptr<BundleContent> content) : content_(std::move(content)) {}

AssetBundle::~AssetBundle() {
    // Does nothing if the owner has already unloaded the bundle, so scenes are withdrawn only
    // once.
    Unload(false);
}

std::shared_ptr<AssetBundle> AssetBundle::Adopt(std::shared_ptr<BundleContent> content) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(content)));
    // The scene callbacks hold only a weak reference. A strong one would keep the content alive
    // for as long as a scene stayed announced.
    const std::weak_ptr<BundleContent> weak = bundle->content_;
    for (const std::string& path : bundle->content_->scenePaths()) {
        const std::string sceneName = AssetNameForFile(path);
        // The index is looked up once here and captured, so the callback needs no name search when
        // the scene loads.
        const int index = bundle->content_->Find(path);
        // The scene manager calls this whenever it loads the scene; once the bundle is gone it
        // gives nullptr and the scene load fails with the scene manager's own error.
        AnnounceScene(sceneName, bundle->content_.get(),
                      [weak, index]() -> std::shared_ptr<const SceneAsset> {
                          const auto content = weak.lock();
                          if (!content) return nullptr;
                          std::string error;
                          auto scene = content->Load(index, AssetType::Scene, error);
                          if (!scene) Log::Error("bundle " + content->name() + ": scene: " + error);
                          return std::static_pointer_cast<const SceneAsset>(scene);
                      });
        // Remembered so that Unload can withdraw exactly the scenes that were announced.
        bundle->announcedScenes_.push_back(sceneName);
    }
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       std::uint64_t offset,
                                                       std::optional<std::int64_t> expectedCrc) {
    // Exceptions from opening the archive or from adopting it end here as a logged error, which
    // keeps the promise that nothing throws.
    try {
        std::string error;
        auto archive = BundleArchive::OpenFile(path, offset, error, expectedCrc);
        if (!archive) {
            Log::Error("AssetBundle.LoadFromFile: " + error);
            return nullptr;
        }
        return Adopt(std::make_shared<BundleContent>(FileName(path), std::move(archive)));
    } catch (const std::exception& error) {
        Log::Error("AssetBundle.LoadFromFile: " + path + ": " + error.what());
        return nullptr;
    }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::uint64_t offset,
                                                         std::string name) {
    try {
        std::string error;
        auto archive = BundleArchive::OpenMemory(std::move(bytes), offset, error);
        if (!archive) {
            Log::Error("AssetBundle.LoadFromMemory: " + error);
            return nullptr;
        }
        return Adopt(std::make_shared<BundleContent>(std::move(name), std::move(archive)));
    } catch (const std::exception& error) {
        Log::Error(std::string("AssetBundle.LoadFromMemory: ") + error.what());
        return nullptr;
    }
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(
    const std::string& path, std::uint64_t offset, std::optional<std::int64_t> expectedCrc) {
    // Returns without touching the file. The bundle itself is built by the request when it is
    // polled after the worker is done.
    return std::make_shared<AssetBundleCreateRequest>(path, offset, expectedCrc);
}

bool AssetBundle::Contains(std::string_view name) const {
    // The name index is not enough by itself, because a closed bundle must answer false even for
    // names it holds.
    return !content_->closed() && content_->Find(name) >= 0;
}

std::shared_ptr<const Asset> AssetBundle::LoadAssetOfType(std::string_view name,
                                                          AssetFilter filter) {
    try {
        // Starts as the message for an unknown name and stays so when Find gives a negative index.
        // A failed Load gets the same string to report its own reason in.
        std::string error = "no asset named " + std::string(name);
        const int index = content_->Find(name);
        if (index >= 0 && !content_->closed()) {
            if (auto asset = content_->Load(index, filter, error)) return asset;
        } else if (content_->closed()) {
            error = "the bundle is unloaded";
        }
        Log::Error("AssetBundle " + content_->name() + ": cannot load " + std::string(name) + ": " +
                   error);
    } catch (const std::exception& error) {
        Log::Error("AssetBundle " + content_->name() + ": " + error.what());
    }
    return nullptr;
}

std::vector<std::shared_ptr<const Asset>> AssetBundle::LoadWithSubAssetsOfType(
    std::string_view name, AssetFilter filter) {
    try {
        std::string error = "no asset named " + std::string(name);
        const int index = content_->Find(name);
        if (index >= 0 && !content_->closed()) {
            auto assets = content_->LoadWithSubAssets(index, filter, error);
            // An empty list without an error is a valid answer, so it is returned without logging.
            if (!assets.empty() || error.empty()) return assets;
        } else if (content_->closed()) {
            error = "the bundle is unloaded";
        }
        Log::Error("AssetBundle " + content_->name() + ": cannot load " + std::string(name) + ": " +
                   error);
    } catch (const std::exception& error) {
        Log::Error("AssetBundle " + content_->name() + ": " + error.what());
    }
    return {};
}

std::shared_ptr<AssetBundleRequest> AssetBundle::StartRequest(std::string_view name,
                                                              AssetFilter filter,
                                                              bool withSubAssets) {
    // The request shares the content, not the bundle, so the job can still use it if the bundle is
    // destroyed meanwhile; it then finds the content closed.
    return std::make_shared<AssetBundleRequest>(content_, std::string(name), filter, withSubAssets);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloaded_) return;
    // Set before the work, so a second call, such as the destructor's, returns at once.
    unloaded_ = true;
    for (const std::string& scene : announcedScenes_)
        WithdrawScene(scene, content_.get());
    announcedScenes_.clear();
    // Closed after the scenes are withdrawn, so no scene is still announced from a closed archive.
    // Loads from here on report the bundle as unloaded.
    content_->Close();
    if (unloadAllLoadedObjects) {
        Log::Info("AssetBundle " + content_->name() +
                  ": unloaded; loaded objects released by the bundle");
    }
}

}  // namespace engine
