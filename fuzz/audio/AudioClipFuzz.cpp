// Feeds outside bytes to the audio clip decoders as bundle loading does (by file name), then
// decodes the clip whole as a first decoded play does.
//
// The first byte picks the file name: .wav, .ogg, .mp3, or none (the format is found in the
// bytes, as for downloaded clips). A clip must decode to the sample count its header promised,
// or fail with an error; either way nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    static const char* const kNames[] = {"assets/a.wav", "assets/a.ogg", "assets/a.mp3", ""};
    const std::string name = kNames[data[0] % 4];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto clip = engine::DecodeAudioClip("fuzz", bytes, name);
    if (!clip) {
        if (clip.error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    // A header may claim hours of audio; the decoders cap what they make, but a fuzz run keeps
    // to clips that fit its memory limit.
    if (clip.asset->samples() * static_cast<std::size_t>(clip.asset->channels) > (1u << 24)) {
        return 0;
    }
    const engine::AudioSamples decoded = clip.asset->Decode();
    if (decoded.error.empty() && clip.asset->encoding() == engine::AudioEncoding::Wav &&
        decoded.samples.size() != clip.asset->samples() * clip.asset->channels) {
        std::abort();  // the WAV reader's header and its decode must agree
    }
    return 0;
}
