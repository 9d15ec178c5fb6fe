#pragma once
// A loaded content bundle: the zip archive of a bundle file, its asset names and typed loads.
//
// Asset names are the archive's paths in lower case ("assets/res/ui/panel.prefab.json").
// Loads accept the full path, the file name ("panel.prefab.json") or the bare asset name
// ("panel"), in any case; when several entries share a file name the first in the archive wins.
// Assets are decoded on first load and shared: loading the same name again gives the same object.
// See engine/asset/AssetDecoder.h for the file types.
//
// Failures are logged through engine::Log as errors and give nullptr, an empty list, or a
// request that ends with no asset; nothing throws.
//
// Threads: LoadFromFile, LoadFromMemory, LoadFromFileAsync and Unload (and the destructor, which
// unloads) run on the main thread, since they announce or withdraw the bundle's scenes with the
// scene manager. Every other member is safe to call from any thread.
//
// Ownership: the bundle is shared (std::shared_ptr). Assets handed out are shared too and stay
// alive after Unload, whichever flag it gets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/BundleContent.h"

namespace engine {

// The filter that a typed load uses: Asset accepts anything.
template <class T>
constexpr AssetFilter AssetFilterOf() {
    static_assert(std::is_base_of_v<Asset, T>, "assets derive from engine::Asset");
    if constexpr (std::is_same_v<T, TemplateAsset>)
        return AssetType::Template;
    else if constexpr (std::is_same_v<T, Texture2D>)
        return AssetType::Texture;
    else if constexpr (std::is_same_v<T, Sprite>)
        return AssetType::Sprite;
    else if constexpr (std::is_same_v<T, AudioClip>)
        return AssetType::AudioClip;
    else if constexpr (std::is_same_v<T, TextAsset>)
        return AssetType::Text;
    else if constexpr (std::is_same_v<T, AnimationClip>)
        return AssetType::AnimationClip;
    else if constexpr (std::is_same_v<T, ModelAsset>)
        return AssetType::Model;
    else if constexpr (std::is_same_v<T, SceneAsset>)
        return AssetType::Scene;
    else
        return std::nullopt;
}

class AssetBundle {
public:
    // The byte offset at which the zip archive starts in a bundle file.
    static constexpr std::uint64_t kPrefixSize = 32;

    // Opens the bundle whose archive starts `offset` bytes into `path`. nullptr (and a logged
    // error) when the file is missing, too short, or not a sound zip archive at that offset.
    // With `expectedCrc` (the CRC-32 a manifest records for the whole file) the file is checked
    // in the same read that opens it, and a file that differs fails with a checksum error.
    static std::shared_ptr<AssetBundle> LoadFromFile(
        const std::string& path, std::uint64_t offset = 0,
        std::optional<std::int64_t> expectedCrc = std::nullopt);
    // The same over bytes in memory (a downloaded bundle); `name` becomes the bundle's name.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::uint64_t offset = 0,
                                                       std::string name = "");
    // Opens the file on a bundle worker; poll the request from the main thread. Never null.
    // With `expectedCrc` (the CRC-32 a manifest records for the whole file) the worker checks
    // the file while it reads it, and a file that differs fails to open with an error.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(
        const std::string& path, std::uint64_t offset = 0,
        std::optional<std::int64_t> expectedCrc = std::nullopt);

    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // The bundle file's name without its folder ("ui.abc"), or the name given to LoadFromMemory.
    const std::string& name() const { return content_->name(); }
    // Every asset path in lower case, in archive order.
    std::vector<std::string> GetAllAssetNames() const { return content_->assetNames(); }
    // The stored paths of the scene assets; each scene is known to the scene manager by its
    // asset name (the file name without ".scene.json").
    std::vector<std::string> GetAllScenePaths() const { return content_->scenePaths(); }
    // Whether a load of `name` would find an entry (false after Unload).
    bool Contains(std::string_view name) const;

    // The asset `name` of type T (Asset: any type). A texture asked for as a Sprite gives a
    // sprite over the whole texture. nullptr when missing, damaged, of another type, or unloaded.
    template <class T>
    std::shared_ptr<const T> LoadAsset(std::string_view name) {
        return std::static_pointer_cast<const T>(LoadAssetOfType(name, AssetFilterOf<T>()));
    }
    // The asset `name` and its sub-assets (a model's sprites and clips, an image's sprite) that
    // are of type T, the main asset first. Empty on failure.
    template <class T>
    std::vector<std::shared_ptr<const T>> LoadAssetWithSubAssets(std::string_view name) {
        std::vector<std::shared_ptr<const T>> typed;
        for (auto& asset : LoadWithSubAssetsOfType(name, AssetFilterOf<T>())) {
            typed.push_back(std::static_pointer_cast<const T>(std::move(asset)));
        }
        return typed;
    }
    // Reads and decodes on a bundle worker; poll the request from the main thread. Never null;
    // a failed load ends with no asset and logs its error when the main thread sees it done.
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
        return StartRequest(name, AssetFilterOf<T>(), false);
    }
    template <class T>
    std::shared_ptr<AssetBundleRequest> LoadAssetWithSubAssetsAsync(std::string_view name) {
        return StartRequest(name, AssetFilterOf<T>(), true);
    }

    // Closes the bundle file and withdraws its scenes from the scene manager. Assets already
    // handed out stay alive and usable either way (they are shared objects). With
    // `unloadAllLoadedObjects` false the bundle's cache is simply dropped; with true the same
    // happens and it is logged that loaded objects were released, since shared objects cannot
    // be taken away from their holders. Later loads fail; a second Unload does nothing.
    void Unload(bool unloadAllLoadedObjects);

    // Non-template forms of the loads above.
    std::shared_ptr<const Asset> LoadAssetOfType(std::string_view name, AssetFilter filter);
    std::vector<std::shared_ptr<const Asset>> LoadWithSubAssetsOfType(std::string_view name,
                                                                      AssetFilter filter);

private:
    friend class AssetBundleCreateRequest;
    explicit AssetBundle(std::shared_ptr<BundleContent> content);
    // Builds the bundle on the main thread and announces its scenes.
    static std::shared_ptr<AssetBundle> Adopt(std::shared_ptr<BundleContent> content);
    std::shared_ptr<AssetBundleRequest> StartRequest(std::string_view name, AssetFilter filter,
                                                     bool withSubAssets);

    std::shared_ptr<BundleContent> content_;
    std::vector<std::string> announcedScenes_;
    bool unloaded_ = false;
};

}  // namespace engine
