/*
 * Turns the entries of one opened bundle archive into shared, decoded assets. Find maps a name to
 * an entry index, and that index then selects the path, the archive entry and the cache slot. Load
 * and LoadWithSubAssets go through Decode, which looks in the cache, reads the archive and
 * decodes, then apply the type filter. Archive and caches have separate locks, so a cached asset
 * is served while another thread reads.
 */
#include "engine/bundle/BundleContent.h"

#include <algorithm>
#include <cctype>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

const char* TypeName(AssetType type) {
    switch (type) {
        case AssetType::Template:
            return "template";
        case AssetType::Texture:
            return "texture";
        case AssetType::Sprite:
            return "sprite";
        case AssetType::AudioClip:
            return "audio clip";
        case AssetType::Text:
            return "text asset";
        case AssetType::AnimationClip:
            return "animation clip";
        case AssetType::Model:
            return "model";
        case AssetType::Scene:
            return "scene";
        case AssetType::Font:
            return "font";
    }
    return "asset";
}

bool Passes(const Asset& asset, AssetFilter filter) {
    return !filter || asset.type() == *filter;
}

}  // namespace

// `archive` must not be null. Entry i of paths_ and of lowerNames_ is entry i for the archive's
// Read, so these lists must keep their order and length.
BundleContent::BundleContent(std::string name, std::unique_ptr<BundleArchive> archive)
    : name_(std::move(name)), archive_(std::move(archive)) {
    paths_ = archive_->TakeEntryNames();
    lowerNames_.reserve(paths_.size());
    for (const std::string& path : paths_)
        lowerNames_.push_back(AsciiLower(path));
}

void BundleContent::IndexNames() const {
    std::call_once(indexed_, [this] {
        byPath_.reserve(lowerNames_.size());
        // Each entry adds up to two short names, with and without the extension.
        byName_.reserve(2 * lowerNames_.size());
        for (std::size_t i = 0; i < lowerNames_.size(); ++i) {
            const int index = static_cast<int>(i);
            const std::string_view lower = lowerNames_[i];
            byPath_.emplace(lower, index);  // the first of equal names wins
            const std::size_t slash = lower.find_last_of('/');
            const std::string_view file =
                slash == std::string_view::npos ? lower : lower.substr(slash + 1);
            // For "UI/Icons/Star.png" the keys are "ui/icons/star.png" in byPath_, then "star.png"
            // and "star" here.
            byName_.emplace(file, index);
            // The bare name is the file name without its extension: a front part of `file`.
            byName_.emplace(file.substr(0, AssetNameForFile(file).size()), index);
        }
    });
}

std::vector<std::string> BundleContent::scenePaths() const {
    std::vector<std::string> scenes;
    for (const std::string& path : paths_) {
        if (AssetTypeForFile(path) == AssetType::Scene) scenes.push_back(path);
    }
    return scenes;
}

int BundleContent::Find(std::string_view name) const {
    IndexNames();
    const std::string lower = AsciiLower(name);
    // A full path wins over a short name, so an entry "star" at the root is found before
    // "ui/star.png".
    if (auto found = byPath_.find(lower); found != byPath_.end()) return found->second;
    if (auto found = byName_.find(lower); found != byName_.end()) return found->second;
    return -1;
}

// Load has checked the range of `index`; nothing here does.
std::shared_ptr<const Asset> BundleContent::Decode(int index, std::string& error) {
    {
        std::lock_guard lock(cacheMutex_);
        if (auto cached = cache_.find(index); cached != cache_.end()) return cached->second;
    }
    std::string bytes;
    {
        std::lock_guard lock(archiveMutex_);
        if (!archive_) {
            error = "bundle " + name_ + " is unloaded";
            return nullptr;
        }
        if (!archive_->Read(static_cast<std::size_t>(index), bytes, error)) return nullptr;
    }
    // Neither lock is held while decoding, because this lookup re-enters Load, which takes both.
    // `path` is matched as given against lower-case keys. A texture that is absent or fails to
    // load gives null, and its error is dropped.
    const TextureLookup textures = [this](const std::string& path) {
        IndexNames();
        const auto found = byPath_.find(path);
        if (found == byPath_.end()) return std::shared_ptr<const Texture2D>();
        std::string ignored;
        return std::dynamic_pointer_cast<const Texture2D>(
            Load(found->second, AssetType::Texture, ignored));
    };
    Decoded<Asset> decoded = DecodeAsset(paths_[index], bytes, textures);
    if (!decoded) {
        error = decoded.error;
        return nullptr;
    }
    std::lock_guard lock(cacheMutex_);
    // Tested under cacheMutex_: Close sets its flag before it clears the cache under the same
    // lock, so an asset stored here earlier is still cleared.
    if (closed()) return decoded.asset;  // unloaded meanwhile: hand it out, cache nothing
    // Another thread may have decoded the same entry meanwhile; keep the first one so that
    // every caller shares one object.
    return cache_.emplace(index, std::move(decoded.asset)).first->second;
}

std::shared_ptr<const Asset> BundleContent::Load(int index, AssetFilter filter,
                                                 std::string& error) {
    if (index < 0 || static_cast<std::size_t>(index) >= paths_.size()) {
        error = "no such asset";
        return nullptr;
    }
    std::shared_ptr<const Asset> asset = Decode(index, error);
    if (!asset) return nullptr;
    if (Passes(*asset, filter)) return asset;
    // Passes fails only when a filter is set, so `*filter` is valid from here on.
    if (*filter == AssetType::Sprite && asset->type() == AssetType::Texture) {
        std::lock_guard lock(cacheMutex_);
        auto& sprite = sprites_[index];
        // Made under the lock, so concurrent callers share one sprite per texture.
        if (!sprite) sprite = WholeTextureSprite(std::static_pointer_cast<const Texture2D>(asset));
        return sprite;
    }
    error =
        paths_[index] + ": expected " + TypeName(*filter) + ", found " + TypeName(asset->type());
    return nullptr;
}

std::vector<std::shared_ptr<const Asset>> BundleContent::LoadWithSubAssets(int index,
                                                                           AssetFilter filter,
                                                                           std::string& error) {
    std::vector<std::shared_ptr<const Asset>> result;
    // Loaded unfiltered, since a sub-asset may match where the main asset does not. If nothing
    // matches, the result is empty and `error` stays unset.
    std::shared_ptr<const Asset> asset = Load(index, std::nullopt, error);
    if (!asset) return result;
    if (Passes(*asset, filter)) result.push_back(asset);
    if (asset->type() == AssetType::Model) {
        for (const auto& sub : static_cast<const ModelAsset&>(*asset).subAssets) {
            if (sub && Passes(*sub, filter)) result.push_back(sub);
        }
    } else if (asset->type() == AssetType::Texture && (!filter || *filter == AssetType::Sprite)) {
        // A texture gives itself and its sprite without a filter, and just the sprite when sprites
        // are asked for.
        if (auto sprite = Load(index, AssetType::Sprite, error)) result.push_back(sprite);
    }
    return result;
}

void BundleContent::Close() {
    closed_.store(true, std::memory_order_release);
    // Declared outside the locks, so the archive is destroyed after both are released. Taking
    // archiveMutex_ waits for a read under way.
    std::unique_ptr<BundleArchive> archive;
    {
        std::lock_guard lock(archiveMutex_);
        archive = std::move(archive_);
    }
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
    sprites_.clear();
}

}  // namespace engine
