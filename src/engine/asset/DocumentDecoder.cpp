// The JSON assets: templates, scenes, animation clips and models with sub-assets.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

using nlohmann::json;

// Parses without exceptions; a syntax error (or invalid UTF-8) leaves `error` set.
json ParseObject(std::string_view bytes, std::string& error) {
    // The last argument turns exceptions off; a syntax error then gives a discarded value, tested
    // next. On failure a null value is returned, so callers check `error`, not the document.
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
        error = "damaged JSON document";
        return {};
    }
    // The decoders below look up members by key, which needs an object; a valid array or a bare
    // number is refused here.
    if (!document.is_object()) {
        error = "JSON document is not an object";
        return {};
    }
    return document;
}

// Accepts integers and fractions alike. The 1e30 bound lies well below the largest float, about
// 3.4e38, so the cast can't overflow and adding two such values stays finite. `out` is left alone
// on failure.
bool FiniteNumber(const json& value, float& out) {
    if (!value.is_number()) return false;
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 1e30) return false;
    out = static_cast<float>(number);
    return true;
}

// `out` must have room for `count` values. The length must match exactly, and a bad element can
// leave the earlier ones already written, so callers drop the array on failure.
bool NumberArray(const json& value, std::size_t count, float* out) {
    if (!value.is_array() || value.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!FiniteNumber(value[i], out[i])) return false;
    }
    return true;
}

// Reads {"length", "loop", "curves"}; `error` names what is wrong.
std::shared_ptr<const AnimationClip> ClipFrom(std::string name, const json& document,
                                              std::string& error) {
    float length = 0;
    const auto lengthField = document.find("length");
    // The order matters: the iterator is tested before it is used, and `length` is compared only
    // once it has been read. Zero is a valid length.
    if (lengthField == document.end() || !FiniteNumber(*lengthField, length) || length < 0) {
        error = "animation clip needs a non-negative \"length\"";
        return nullptr;
    }
    bool loop = false;
    if (const auto field = document.find("loop"); field != document.end()) {
        // A number or string is refused rather than converted; only a missing field means false.
        if (!field->is_boolean()) {
            error = "animation clip \"loop\" must be true or false";
            return nullptr;
        }
        loop = field->get<bool>();
    }
    // A missing field gives an empty array rather than null, so the clip holds an array or an
    // object either way. What the curves contain is not checked here.
    json curves = json::array();
    if (const auto field = document.find("curves"); field != document.end()) {
        if (!field->is_array() && !field->is_object()) {
            error = "animation clip \"curves\" must be an array or an object";
            return nullptr;
        }
        curves = *field;
    }
    return std::make_shared<const AnimationClip>(std::move(name), length, loop, std::move(curves));
}

// Tries the path as written, then beside the model. For "assets/ui/hud.atlas.json" and "Main.png"
// it asks for "main.png" and then "assets/ui/main.png". Both are lowered because the lookup
// expects lower-case paths. A full path that matches therefore wins over a file in the model's
// folder.
std::shared_ptr<const Texture2D> FindTexture(const std::string& texture, std::string_view modelPath,
                                             const TextureLookup& textures) {
    // Calling an empty std::function would throw, so no lookup counts as not found.
    if (!textures) return nullptr;
    if (auto found = textures(AsciiLower(texture))) return found;
    const std::size_t slash = modelPath.find_last_of('/');
    // For a model outside any folder the relative path equals the one already tried.
    if (slash == std::string_view::npos) return nullptr;
    return textures(AsciiLower(std::string(modelPath.substr(0, slash + 1)) + texture));
}

}  // namespace

Decoded<TemplateAsset> DecodeTemplate(std::string name, std::string_view bytes) {
    std::string error;
    json document = ParseObject(bytes, error);
    if (!error.empty()) return {nullptr, error};
    return {std::make_shared<const TemplateAsset>(std::move(name), std::move(document)), ""};
}

Decoded<SceneAsset> DecodeScene(std::string name, std::string_view bytes) {
    std::string error;
    json document = ParseObject(bytes, error);
    if (!error.empty()) return {nullptr, error};
    return {std::make_shared<const SceneAsset>(std::move(name), std::move(document)), ""};
}

Decoded<AnimationClip> DecodeAnimationClip(std::string name, std::string_view bytes) {
    std::string error;
    const json document = ParseObject(bytes, error);
    if (!error.empty()) return {nullptr, error};
    auto clip = ClipFrom(std::move(name), document, error);
    // ClipFrom sets `error` exactly when it returns null, so the pair is consistent in both
    // outcomes.
    return {std::move(clip), error};
}

Decoded<ModelAsset> DecodeModel(std::string name, std::string_view bytes,
                                std::string_view modelPath, const TextureLookup& textures) {
    std::string error;
    const json document = ParseObject(bytes, error);
    if (!error.empty()) return {nullptr, error};
    // Filled with the sprites first and then the clips, each in document order. One bad entry
    // fails the whole model, so no partly filled model is returned.
    std::vector<std::shared_ptr<const Asset>> subAssets;

    const auto sprites = document.find("sprites");
    // The texture is required and looked up only when "sprites" is present, even if that array is
    // empty. A model with clips alone loads without one.
    if (sprites != document.end()) {
        if (!sprites->is_array()) return {nullptr, "model \"sprites\" must be an array"};
        const auto textureField = document.find("texture");
        if (textureField == document.end() || !textureField->is_string()) {
            return {nullptr, "model with sprites needs a \"texture\" path"};
        }
        const std::string texturePath = textureField->get<std::string>();
        // Looked up once; the sprites made below all refer to this one texture.
        auto texture = FindTexture(texturePath, modelPath, textures);
        if (!texture) return {nullptr, "model texture not found: " + texturePath};
        for (const json& sprite : *sprites) {
            if (!sprite.is_object()) return {nullptr, "model sprite must be an object"};
            const auto spriteName = sprite.find("name");
            if (spriteName == sprite.end() || !spriteName->is_string()) {
                return {nullptr, "model sprite needs a \"name\""};
            }
            float rect[4];
            const auto rectField = sprite.find("rect");
            if (rectField == sprite.end() || !NumberArray(*rectField, 4, rect)) {
                return {nullptr, "model sprite needs \"rect\": [x, y, width, height]"};
            }
            // Width and height must be positive, while touching the far edge is allowed: in a
            // texture 64 wide, x 32 with width 32 ends at 64 and passes, but x 33 ends at 65 and
            // fails.
            if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 ||
                rect[0] + rect[2] > static_cast<float>(texture->width) ||
                rect[1] + rect[3] > static_cast<float>(texture->height)) {
                return {nullptr, "model sprite rectangle outside its texture: " +
                                     spriteName->get<std::string>()};
            }
            float pivot[2] = {0.5f, 0.5f};
            if (const auto pivotField = sprite.find("pivot"); pivotField != sprite.end()) {
                // Only the shape and the numbers are checked; a pivot outside 0 to 1 is accepted.
                if (!NumberArray(*pivotField, 2, pivot)) {
                    return {nullptr, "model sprite \"pivot\" must be [x, y]"};
                }
            }
            subAssets.push_back(std::make_shared<const Sprite>(
                spriteName->get<std::string>(), texture, Rect{rect[0], rect[1], rect[2], rect[3]},
                Vector2{pivot[0], pivot[1]}));
        }
    }

    const auto clips = document.find("clips");
    if (clips != document.end()) {
        if (!clips->is_array()) return {nullptr, "model \"clips\" must be an array"};
        for (const json& clip : *clips) {
            if (!clip.is_object()) return {nullptr, "model clip must be an object"};
            const auto clipName = clip.find("name");
            if (clipName == clip.end() || !clipName->is_string()) {
                return {nullptr, "model clip needs a \"name\""};
            }
            // Uses the same rules as a standalone clip file, with the name taken from the entry
            // instead of the file. `error` is still empty here, since any earlier failure has
            // returned.
            auto decoded = ClipFrom(clipName->get<std::string>(), clip, error);
            if (!decoded) return {nullptr, error};
            subAssets.push_back(std::move(decoded));
        }
    }
    // With neither "sprites" nor "clips" this is a valid model without sub-assets.
    return {std::make_shared<const ModelAsset>(std::move(name), std::move(subAssets)), ""};
}

}  // namespace engine
