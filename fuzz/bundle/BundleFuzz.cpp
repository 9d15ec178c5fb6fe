// Feeds outside bytes to the bundle reader and to every asset decoder.
//
// The first byte picks the target: 0 opens the rest as a bundle (at offset 0) and loads every
// asset in every type; any other value decodes the rest as one file of the type it selects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/Log.h"
#include "engine/bundle/AssetBundle.h"

namespace {

const char* const kFileNames[] = {
    "a.png",       "a.jpg",        "a.wav",        "a.ogg",   "a.prefab.json", "a.scene.json",
    "a.anim.json", "a.atlas.json", "a.model.json", "a.bytes", "a.mp3",         "a.ttf",
};

template <class T>
void LoadAll(engine::AssetBundle& bundle) {
    for (const std::string& name : bundle.GetAllAssetNames()) {
        bundle.LoadAsset<T>(name);
        bundle.LoadAssetWithSubAssets<T>(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        auto bundle = engine::AssetBundle::LoadFromMemory(bytes, 0, "fuzz");
        if (!bundle) return 0;
        LoadAll<engine::Asset>(*bundle);
        LoadAll<engine::Sprite>(*bundle);
        LoadAll<engine::TextAsset>(*bundle);
        bundle->Unload(false);
        return 0;
    }
    const auto texture = engine::DecodeTexture("t", bytes).asset;
    const engine::TextureLookup textures = [&](const std::string&) { return texture; };
    const char* file = kFileNames[data[0] % (sizeof kFileNames / sizeof *kFileNames)];
    const auto decoded = engine::DecodeAsset(file, bytes, textures);
    // Audio clips keep their bytes; a first decoded play decodes them whole.
    if (const auto* clip = dynamic_cast<const engine::AudioClip*>(decoded.asset.get())) {
        if (clip->samples() * static_cast<std::size_t>(clip->channels) <= (1u << 24)) {
            clip->Decode();
        }
    }
    return 0;
}
