/*
 * Maps the ending of a file name to an asset type through one ordered table, then hands the bytes
 * to the decoder for that type. DecodeAsset is the entry point: it derives the asset's name, picks
 * the type, calls the typed decoder and widens the result to Decoded<Asset>. Names that match no
 * rule become text assets. The same call turns exceptions thrown on the way into an error text, so
 * the typed decoders it calls need not catch them. The table is constant and nothing else is
 * shared between calls.
 */
#include "engine/asset/AssetDecoder.h"

#include "engine/asset/Font.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

struct ExtensionRule {
    std::string_view suffix;
    AssetType type;
};

// Longer suffixes first so that ".prefab.json" wins over ".json".
constexpr std::array kRules = {
    ExtensionRule{".prefab.json", AssetType::Template},
    ExtensionRule{".scene.json", AssetType::Scene},
    ExtensionRule{".atlas.json", AssetType::Model},
    ExtensionRule{".model.json", AssetType::Model},
    ExtensionRule{".anim.json", AssetType::AnimationClip},
    ExtensionRule{".prefab", AssetType::Template},
    ExtensionRule{".scene", AssetType::Scene},
    ExtensionRule{".unity", AssetType::Scene},
    ExtensionRule{".anim", AssetType::AnimationClip},
    ExtensionRule{".jpeg", AssetType::Texture},
    ExtensionRule{".png", AssetType::Texture},
    ExtensionRule{".jpg", AssetType::Texture},
    ExtensionRule{".wav", AssetType::AudioClip},
    ExtensionRule{".ogg", AssetType::AudioClip},
    ExtensionRule{".mp3", AssetType::AudioClip},
    ExtensionRule{".ttf", AssetType::Font},
    ExtensionRule{".otf", AssetType::Font},
    ExtensionRule{".ttc", AssetType::Font},
};

// Whether `text` is longer than `lowerSuffix` and ends with it, ignoring ASCII case (the
// suffixes are lower case). Compared in place: this runs for every entry of every bundle opened.
bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
    // Equality is refused as well, so a match leaves at least one character for the name. The
    // check also keeps the subtraction below from wrapping.
    if (text.size() <= lowerSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        // Folds only A to Z, so the result doesn't depend on the locale and bytes of UTF-8
        // sequences stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

// Returns the first match, so the order of kRules decides between overlapping suffixes. The
// pointer leads into the constant table and stays valid; nullptr means no rule fits.
const ExtensionRule* FindRule(std::string_view fileName) {
    for (const ExtensionRule& rule : kRules) {
        if (EndsWithIgnoringCase(fileName, rule.suffix)) return &rule;
    }
    return nullptr;
}

template <class T>
Decoded<Asset> Widen(Decoded<T> decoded) {
    // A null asset stays null and its error text travels along, so failures pass through
    // unchanged.
    return {std::move(decoded.asset), std::move(decoded.error)};
}

}  // namespace

AssetType AssetTypeForFile(std::string_view fileName) {
    const ExtensionRule* rule = FindRule(fileName);
    return rule ? rule->type : AssetType::Text;
}

std::string AssetNameForFile(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // Cuts the whole matched suffix, not just the last extension: "ui/Hero.Anim.JSON" has the base
    // "Hero.Anim.JSON", loses the 10 characters of ".anim.json" and gives "Hero".
    if (const ExtensionRule* rule = FindRule(base)) {
        return std::string(base.substr(0, base.size() - rule->suffix.size()));
    }
    const std::size_t dot = base.find_last_of('.');
    // A dot at position 0 starts the name rather than an extension, so ".png" or ".config" is kept
    // whole, while "notes.v2.txt" becomes "notes.v2".
    if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    return std::string(base);
}

Decoded<Asset> DecodeAsset(std::string_view fileName, std::string_view bytes,
                           const TextureLookup& textures) {
    try {
        std::string name = AssetNameForFile(fileName);
        const std::string lower = AsciiLower(fileName);
        switch (AssetTypeForFile(fileName)) {
            case AssetType::Texture:
                return Widen(DecodeTexture(std::move(name), bytes));
            case AssetType::AudioClip:
                // The name is not empty when this case is chosen, so the extension alone picks the
                // audio format and the bytes are not sniffed.
                return Widen(DecodeAudioClip(std::move(name), bytes, lower));
            case AssetType::Template:
                return Widen(DecodeTemplate(std::move(name), bytes));
            case AssetType::Scene:
                return Widen(DecodeScene(std::move(name), bytes));
            case AssetType::AnimationClip:
                return Widen(DecodeAnimationClip(std::move(name), bytes));
            case AssetType::Model:
                // The model decoder needs the path with its folder to resolve a texture named
                // relative to the model.
                return Widen(DecodeModel(std::move(name), bytes, fileName, textures));
            case AssetType::Font:
                return Widen(DecodeFont(std::move(name), bytes));
            case AssetType::Text:
            // No rule yields Sprite; sprites come from models or WholeTextureSprite.
            case AssetType::Sprite:
                break;
        }
        return {std::make_shared<const TextAsset>(std::move(name), std::string(bytes)), ""};
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come first to give
        // this text.
        return {nullptr, "out of memory while decoding"};
    } catch (const std::exception& error) {
        return {nullptr, error.what()};
    }
}

Decoded<FontAsset> DecodeFont(std::string name, std::string_view bytes) {
    std::string error;
    const int faces = CountFontFaces(bytes, error);
    // A count of zero is refused too, so a FontAsset made here has at least one face.
    if (faces <= 0) return {nullptr, error};
    return {std::make_shared<const FontAsset>(std::move(name), std::string(bytes), faces), ""};
}

std::shared_ptr<const Sprite> WholeTextureSprite(const std::shared_ptr<const Texture2D>& texture) {
    if (!texture) return nullptr;
    return std::make_shared<const Sprite>(
        texture->name(), texture,
        Rect{0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)});
}

}  // namespace engine
