// Feeds outside bytes to the bundle reader and to every asset decoder.
//
// The first byte picks the target: 0 opens the rest as a bundle (at offset 0) and loads every
// asset in every type; 255 does the same from a file (the file reader that serves libzip from
// the bytes its checksum pass or read-ahead has read), checked against the file's own CRC-32
// when the rest has an even length and unchecked when odd; any other value decodes the rest as
// one file of the type it selects.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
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

void LoadEverything(const std::shared_ptr<engine::AssetBundle>& bundle) {
    if (!bundle) return;
    LoadAll<engine::Asset>(*bundle);
    LoadAll<engine::Sprite>(*bundle);
    LoadAll<engine::TextAsset>(*bundle);
    bundle->Unload(false);
}

// The CRC-32 of zip and gzip, bit by bit (inputs are small).
std::int64_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return static_cast<std::int64_t>(crc ^ 0xFFFFFFFFu);
}

// One file per fuzzing process, rewritten for every input.
const std::string& FilePath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("gamehost-fuzz-bundle-" + std::to_string(getpid()) + ".abc"))
                                        .string();
    return path;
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
        LoadEverything(engine::AssetBundle::LoadFromMemory(bytes, 0, "fuzz"));
        return 0;
    }
    if (data[0] == 255) {
        {
            std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::optional<std::int64_t> crc;
        if (bytes.size() % 2 == 0) crc = Crc32(bytes);
        LoadEverything(engine::AssetBundle::LoadFromFile(FilePath(), 0, crc));
        std::error_code ignored;
        std::filesystem::remove(FilePath(), ignored);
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
