#pragma once
// The shared inside of a loaded bundle: its archive, the index of asset names and the cache of
// decoded assets. AssetBundle, its load requests (on worker threads) and the scene sources it
// announces all hold it through a shared_ptr, so it lives as long as the longest of them.
//
// Thread safe: every member may be called from any thread. Locks: `archiveMutex_` guards the
// archive (libzip is single-threaded); `cacheMutex_` guards the caches. Neither is held while
// decoding, and they are never held together, so a model decoder may load its texture through
// the same content.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/bundle/BundleArchive.h"

namespace engine {

// The type that a load asks for; nullopt accepts any asset.
using AssetFilter = std::optional<AssetType>;

class BundleContent {
public:
    BundleContent(std::string name, std::unique_ptr<BundleArchive> archive);

    const std::string& name() const { return name_; }
    // Every asset path in lower case, in archive order.
    const std::vector<std::string>& assetNames() const { return lowerNames_; }
    // Paths (as stored) of the scene assets.
    std::vector<std::string> scenePaths() const;
    // The entry for a full path, a file name or a bare asset name (any case); -1 when none.
    int Find(std::string_view name) const;

    // The asset of entry `index`, typed by `filter`: a texture asked for as a Sprite gives a
    // sprite over the whole texture. nullptr with `error` set on failure.
    std::shared_ptr<const Asset> Load(int index, AssetFilter filter, std::string& error);
    // The asset and its sub-assets (a model's sprites and clips, an image's sprite), keeping
    // those that pass `filter`. Empty with `error` set when the asset cannot be decoded.
    std::vector<std::shared_ptr<const Asset>> LoadWithSubAssets(int index, AssetFilter filter,
                                                                std::string& error);

    // Closes the archive and forgets the cache; later loads fail. Assets handed out stay alive.
    void Close();
    bool closed() const { return closed_.load(std::memory_order_acquire); }

private:
    std::shared_ptr<const Asset> Decode(int index, std::string& error);
    // Builds byPath_ and byName_ once, on the first lookup: a bundle that is only opened and
    // listed (as at start-up) never pays for them.
    void IndexNames() const;

    const std::string name_;
    std::vector<std::string> paths_;
    std::vector<std::string> lowerNames_;  // never changed after construction
    // Keys are views into lowerNames_ (a file name and a bare name are its tails and parts).
    mutable std::once_flag indexed_;
    mutable std::unordered_map<std::string_view, int> byPath_;  // lower-case full path
    mutable std::unordered_map<std::string_view, int> byName_;  // lower-case file or bare name

    std::mutex archiveMutex_;
    std::unique_ptr<BundleArchive> archive_;

    std::mutex cacheMutex_;
    std::map<int, std::shared_ptr<const Asset>> cache_;
    std::map<int, std::shared_ptr<const Sprite>> sprites_;

    std::atomic<bool> closed_{false};
};

}  // namespace engine
