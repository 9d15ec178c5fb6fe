#pragma once
// ABAssetLoader: one request for an asset of a loaded bundle, synchronous or asynchronous.
//
// Asynchronous use (ResourceMgr's asset request list): LoadAssetAsync or LoadSubAssetAsync
// once, then UpdateState once per frame until the state is Complete or Fail. When the engine's
// read is done the completion receives the asset (for a sub-asset request: the first loaded
// sub-asset whose name equals the wanted one) and the state becomes Complete; when there is
// nothing, the completion receives nullptr, "Asset = {0} 加载失败" is logged and the state
// becomes Fail. A request without a bundle fails the same way on its first UpdateState.
//
// Synchronous reads give nullptr when the bundle is missing, unloaded or lacks the asset.
//
// The completion may be empty; what it throws is passed on to the caller.
// NOT thread safe: main thread only (the engine reads on its own worker).

#include <functional>
#include <memory>
#include <string>

#include "engine/bundle/AssetBundle.h"

namespace host {

enum class AssetLoaderState { Ready = 0, Loading = 1, Complete = 2, Fail = 3 };

class ABAssetLoader {
public:
    using CompleteFn = std::function<void(std::shared_ptr<const engine::Asset>)>;

    ABAssetLoader(std::string assetPath, std::shared_ptr<engine::AssetBundle> ab,
                  CompleteFn complete);
    ABAssetLoader(const ABAssetLoader&) = delete;
    ABAssetLoader& operator=(const ABAssetLoader&) = delete;

    template <class T>
    std::shared_ptr<const T> LoadAsset() {
        return ab ? ab->LoadAsset<T>(assetPath) : nullptr;
    }
    template <class T>
    void LoadAssetAsync() {
        Begin(false, "");
        if (ab) request = ab->LoadAssetAsync<T>(assetPath);
    }
    // The sub-asset `assetName` of type T among the asset's sub-assets, or nullptr.
    template <class T>
    std::shared_ptr<const T> LoadSubAsset(const std::string& assetName) {
        return std::static_pointer_cast<const T>(
            FindSubAsset(ab ? ab->LoadWithSubAssetsOfType(assetPath, engine::AssetFilterOf<T>())
                            : std::vector<std::shared_ptr<const engine::Asset>>{},
                         assetName));
    }
    template <class T>
    void LoadSubAssetAsync(const std::string& assetName) {
        Begin(true, assetName);
        if (ab) request = ab->LoadAssetWithSubAssetsAsync<T>(assetPath);
    }

    void UpdateState();

    AssetLoaderState State() const { return state; }
    const std::string& AssetPath() const { return assetPath; }
    bool IsLoadSubAsset() const { return isLoadSubAsset; }

private:
    void Begin(bool subAsset, const std::string& subName);
    static std::shared_ptr<const engine::Asset> FindSubAsset(
        const std::vector<std::shared_ptr<const engine::Asset>>& assets, const std::string& name);
    void Finish(std::shared_ptr<const engine::Asset> asset);

    std::string assetPath;
    std::shared_ptr<engine::AssetBundle> ab;
    CompleteFn complete;
    AssetLoaderState state = AssetLoaderState::Ready;
    bool isLoadSubAsset = false;
    std::shared_ptr<engine::AssetBundleRequest> request;
    std::string subAssetName;
};

}  // namespace host
