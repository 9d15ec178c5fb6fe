#pragma once
// Turns the bytes of one file into a typed asset, chosen by the file name's extension.
//
// Extensions (compared without regard to case; the longest match wins):
//   .png .jpg .jpeg                    Texture2D, RGBA8 (stb_image)
//   .wav                               AudioClip (PCM 8/16/24/32-bit integer, 32/64-bit float)
//   .ogg                               AudioClip (Ogg Vorbis, libvorbisfile)
//   .mp3                               AudioClip (MPEG audio layer 3, libmpg123)
// An audio clip keeps the file's bytes; only the header is read here (see AudioClip).
//   .ttf .otf .ttc                     FontAsset (checked by opening it with SDL2_ttf)
//   .prefab .prefab.json               TemplateAsset (a JSON object)
//   .scene .unity .scene.json          SceneAsset (a JSON object)
//   .anim .anim.json                   AnimationClip: {"length": s, "loop": b, "curves": [...]}
//   .atlas.json .model.json            ModelAsset with named sub-assets (see DecodeModel)
//   anything else (.txt .bytes .json .lua .csv .xml ...)   TextAsset with the bytes unchanged
//
// An asset's name is the file name without its folder and without the extension above
// ("assets/ui/Panel.prefab.json" is named "Panel"); other files keep the name without their
// last extension ("config.bytes" is "config").
//
// Damaged data gives a result with an error text and no asset; nothing here throws or aborts.
// Every function is safe to call from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/asset/Asset.h"

namespace engine {

template <class T>
struct Decoded {
    std::shared_ptr<const T> asset;  // nullptr on failure
    std::string error;               // why it failed; empty on success
    explicit operator bool() const { return asset != nullptr; }
};

// Finds a texture of the same bundle for the model decoder by its full path in the bundle
// (lower case). Returns nullptr when there is none.
using TextureLookup = std::function<std::shared_ptr<const Texture2D>(const std::string& path)>;

// The asset type that a file of this name decodes into.
AssetType AssetTypeForFile(std::string_view fileName);
// The asset's name for a file name (see above).
std::string AssetNameForFile(std::string_view fileName);

// Decodes by extension. `textures` serves the model decoder; may be empty when no model files
// are decoded (a model that names a texture then fails).
Decoded<Asset> DecodeAsset(std::string_view fileName, std::string_view bytes,
                           const TextureLookup& textures = {});

// Images larger than this on either side are refused before any pixel is allocated.
inline constexpr int kMaxTextureSide = 16384;

Decoded<Texture2D> DecodeTexture(std::string name, std::string_view bytes);
Decoded<AudioClip> DecodeWav(std::string name, std::string_view bytes);
Decoded<AudioClip> DecodeOgg(std::string name, std::string_view bytes);
Decoded<AudioClip> DecodeMp3(std::string name, std::string_view bytes);
// A clip from bytes in memory (a download, a loose file): the format follows `fileName`'s
// extension (.wav, .ogg, .mp3), or, when `fileName` is empty, the bytes themselves (RIFF, OggS,
// otherwise MP3).
Decoded<AudioClip> DecodeAudioClip(std::string name, std::string_view bytes,
                                   std::string_view fileName = {});
Decoded<TemplateAsset> DecodeTemplate(std::string name, std::string_view bytes);
Decoded<SceneAsset> DecodeScene(std::string name, std::string_view bytes);
Decoded<AnimationClip> DecodeAnimationClip(std::string name, std::string_view bytes);
Decoded<FontAsset> DecodeFont(std::string name, std::string_view bytes);

// A model document:
//   {"texture": "atlas.png",                       optional; the texture of "sprites"
//    "sprites": [{"name": "a", "rect": [x, y, w, h], "pivot": [px, py]}, ...],
//    "clips": [{"name": "run", "length": 1.0, "loop": true, "curves": [...]}, ...]}
// "texture" is a path in the bundle, either full ("assets/ui/atlas.png") or relative to the
// model file's folder. A sprite's rectangle is in pixels from the bottom-left corner of the
// texture and must lie inside it; the pivot defaults to (0.5, 0.5).
Decoded<ModelAsset> DecodeModel(std::string name, std::string_view bytes,
                                std::string_view modelPath, const TextureLookup& textures);

// A sprite over the whole texture, named like the texture, pivot (0.5, 0.5).
std::shared_ptr<const Sprite> WholeTextureSprite(const std::shared_ptr<const Texture2D>& texture);

}  // namespace engine
