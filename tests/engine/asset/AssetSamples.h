#pragma once
// Small asset files made in memory for the asset and bundle tests.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "engine/asset/Font.h"

#include "support/TempDir.h"

namespace asset_samples {

inline void AppendBytes(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

inline void WriteToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
}

// A width x height image whose pixel (x, y) (y from the top) is (x*10, y*10, 7, 255).
inline std::vector<std::uint8_t> Pixels(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 10);
            p[1] = static_cast<std::uint8_t>(y * 10);
            p[2] = 7;
            p[3] = 255;
        }
    }
    return pixels;
}

inline std::string Png(int width, int height) {
    const auto pixels = Pixels(width, height);
    std::string out;
    stbi_write_png_to_func(WriteToString, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

inline std::string Jpg(int width, int height) {
    const auto pixels = Pixels(width, height);
    std::string out;
    stbi_write_jpg_to_func(WriteToString, &out, width, height, 4, pixels.data(), 95);
    return out;
}

// A RIFF WAVE file; `samples` holds the raw little-endian sample bytes.
inline std::string Wav(int format, int channels, int rate, int bits, const std::string& samples) {
    auto u16 = [](std::string& s, std::uint16_t v) { AppendBytes(s, &v, 2); };
    auto u32 = [](std::string& s, std::uint32_t v) { AppendBytes(s, &v, 4); };
    std::string out = "RIFF";
    u32(out, static_cast<std::uint32_t>(36 + samples.size()));
    out += "WAVEfmt ";
    u32(out, 16);
    u16(out, static_cast<std::uint16_t>(format));
    u16(out, static_cast<std::uint16_t>(channels));
    u32(out, static_cast<std::uint32_t>(rate));
    u32(out, static_cast<std::uint32_t>(rate * channels * bits / 8));
    u16(out, static_cast<std::uint16_t>(channels * bits / 8));
    u16(out, static_cast<std::uint16_t>(bits));
    out += "data";
    u32(out, static_cast<std::uint32_t>(samples.size()));
    return out + samples;
}

// Mono 16-bit PCM at 8000 Hz with the given sample values.
inline std::string Wav16(const std::vector<std::int16_t>& values) {
    std::string samples;
    for (std::int16_t v : values)
        AppendBytes(samples, &v, 2);
    return Wav(1, 1, 8000, 16, samples);
}

// A short stereo Ogg Vorbis tone (0.25 s at 22050 Hz) kept with the tests.
inline std::string Ogg() {
    std::ifstream in(testing_support::SourceDir() / "tests/engine/asset/data/tone.ogg",
                     std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A file of samples/audio (the sample clips made by samples/audio/make-clips).
inline std::string SampleClip(const std::string& name) {
    std::ifstream in(testing_support::SourceDir() / "samples/audio" / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The bytes of the default font file (Noto Sans CJK); empty when it is not installed.
inline std::string DefaultFontBytes() {
    std::ifstream in(engine::FontFace::DefaultFontPath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace asset_samples
