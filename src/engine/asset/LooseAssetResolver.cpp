/*
 * Turns an asset name and type into a loaded object by reading a file under the data folder. A
 * request passes the name check, then the cache, then the file is read and decoded, as a template
 * or through a registered or default decoder, and a sprite is built around its decoded texture.
 * Only successes enter the cache, which belongs to one resolver and its copies. Decoders must be
 * registered before the resolver is made, because it takes its own copy of the table.
 */
#include "engine/asset/LooseAssetResolver.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::map<AssetType, LooseDecoder>& Decoders() {
    static std::map<AssetType, LooseDecoder> decoders;
    return decoders;
}

// False means the file could not be opened; an empty file gives true with empty text, which is
// left to the decoder to judge.
bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// A relative path with no way out of the folder.
bool SafeRelative(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    for (const auto& part : fs::path(std::string(name))) {
        // Compares whole path parts, so "a..b.png" passes while "UI/../b.png" is refused.
        if (part == ".." || part == ".") return false;
    }
    return true;
}

float Number(const nlohmann::json& j, float fallback) {
    return j.is_number() ? j.get<float>() : fallback;
}

// The sprite of a texture, with the settings of "<file>.sprite.json" when there is one.
std::shared_ptr<const Sprite> MakeSprite(const fs::path& file,
                                         const std::shared_ptr<const Texture2D>& texture) {
    Vector2 pivot{0.5f, 0.5f};
    Vector4 border{};
    float ppu = 100;
    std::string settings;
    fs::path side = file;
    // Appended to the full name, not swapped for the extension: "button.png" looks for
    // "button.png.sprite.json".
    side += ".sprite.json";
    if (ReadFile(side, settings)) {
        // Parsing with exceptions off gives a discarded value for bad JSON, which then fails
        // is_object. A missing or misshapen entry keeps its default.
        const auto j = nlohmann::json::parse(settings, nullptr, false);
        if (!j.is_object()) {
            Log::Error("sprite settings " + side.string() + " are damaged; ignored");
        } else {
            if (const auto b = j.find("border"); b != j.end() && b->is_array() && b->size() == 4)
                border = {Number((*b)[0], 0), Number((*b)[1], 0), Number((*b)[2], 0),
                          Number((*b)[3], 0)};
            if (const auto p = j.find("pivot"); p != j.end() && p->is_array() && p->size() == 2)
                pivot = {Number((*p)[0], 0.5f), Number((*p)[1], 0.5f)};
            if (const auto u = j.find("pixelsPerUnit"); u != j.end()) ppu = Number(*u, 100);
        }
    }
    return Sprite::Create(
        texture, {0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)},
        pivot, ppu, border);
}

}  // namespace

void AddLooseDecoder(AssetType type, LooseDecoder decoder) {
    Decoders()[type] = std::move(decoder);
}

AssetResolver MakeLooseAssetResolver(const std::string& dataPath) {
    struct Cache {
        std::map<std::pair<std::string, AssetType>, std::shared_ptr<const Asset>> assets;
    };
    // Shared, because the returned function may be copied and its call operator is const; the
    // copies then fill one cache.
    auto cache = std::make_shared<Cache>();
    const auto decoders = Decoders();
    return [dataPath, cache, decoders](std::string_view name,
                                       AssetType type) -> std::shared_ptr<const Asset> {
        if (!SafeRelative(name)) return nullptr;
        // The type is part of the key because one path can serve as both a texture and a sprite.
        const std::pair<std::string, AssetType> key{std::string(name), type};
        if (auto found = cache->assets.find(key); found != cache->assets.end())
            return found->second;

        std::shared_ptr<const Asset> asset;
        if (type == AssetType::Template) {
            if (name.find('/') != std::string_view::npos) return nullptr;
            // Plain joining of strings: dataPath must end with a slash, so that "data/" gives
            // "data/Templates/menu.json".
            const std::string path = dataPath + "Templates/" + std::string(name) + ".json";
            std::string bytes;
            if (!ReadFile(path, bytes)) return nullptr;
            auto decoded = DecodeTemplate(std::string(name), bytes);
            if (!decoded) {
                Log::Error("template " + path + " is damaged: " + decoded.error);
                return nullptr;
            }
            asset = decoded.asset;
        } else {
            const fs::path path = fs::path(dataPath) / std::string(name);
            std::string bytes;
            if (!ReadFile(path, bytes)) return nullptr;
            // A sprite's file is decoded as a texture, so a decoder registered for textures also
            // serves sprites.
            const AssetType fileType = type == AssetType::Sprite ? AssetType::Texture : type;
            const auto custom = decoders.find(fileType);
            Decoded<Asset> decoded = custom != decoders.end() ? custom->second(path.string(), bytes)
                                                              : DecodeAsset(path.string(), bytes);
            if (!decoded) {
                Log::Error("asset " + path.string() + " is damaged: " + decoded.error);
                return nullptr;
            }
            if (type == AssetType::Sprite && decoded.asset->type() == AssetType::Texture) {
                asset = MakeSprite(path, std::static_pointer_cast<const Texture2D>(decoded.asset));
            } else if (decoded.asset->type() == type) {
                // A file that decodes to another type than the one asked for leaves the asset
                // null, and the caller gets nullptr without a log line.
                asset = decoded.asset;
            }
        }
        // Failures are not kept, so a file added or repaired later is found by the next request.
        if (asset) cache->assets.emplace(key, asset);
        return asset;
    };
}

}  // namespace engine
