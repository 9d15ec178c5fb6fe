/*
 * Polls one engine request and turns its result into a completion call. Begin arms the loader, the
 * header's templates then store the engine request, and UpdateState waits for it, picks the asset
 * and hands it to Finish. Finish leaves Loading before it calls out, so a later poll returns at
 * once.
 */
#include "host/resources/ABAssetLoader.h"

#include <utility>

#include "host/logging/_l.h"

namespace host {

ABAssetLoader::ABAssetLoader(std::string assetPath, std::shared_ptr<engine::AssetBundle> ab,
                             CompleteFn complete)
    : assetPath(std::move(assetPath)), ab(std::move(ab)), complete(std::move(complete)) {}

void ABAssetLoader::Begin(bool subAsset, const std::string& subName) {
    isLoadSubAsset = subAsset;
    subAssetName = subAsset ? subName : "";
    state = AssetLoaderState::Loading;  // without a bundle it fails on the first UpdateState
}

std::shared_ptr<const engine::Asset> ABAssetLoader::FindSubAsset(
    const std::vector<std::shared_ptr<const engine::Asset>>& assets, const std::string& name) {
    for (const auto& asset : assets) {
        if (asset && asset->name() == name) return asset;
    }
    return nullptr;
}

void ABAssetLoader::UpdateState() {
    if (state != AssetLoaderState::Loading) return;
    if (request && !request->isDone()) return;
    std::shared_ptr<const engine::Asset> asset;
    if (request) {
        asset =
            isLoadSubAsset ? FindSubAsset(request->allAssets(), subAssetName) : request->asset();
    }
    // Dropped before Finish, because the completion may start another load on this loader; a reset
    // after the call would throw away that new request.
    request.reset();
    Finish(std::move(asset));
}

void ABAssetLoader::Finish(std::shared_ptr<const engine::Asset> asset) {
    if (asset) {
        state = AssetLoaderState::Complete;
        if (complete) complete(std::move(asset));
    } else {
        state = AssetLoaderState::Fail;
        if (complete) complete(nullptr);
        _l::e("Asset = {0} 加载失败", assetPath);
    }
}

}  // namespace host
