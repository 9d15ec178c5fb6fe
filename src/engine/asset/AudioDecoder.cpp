// WAV (RIFF) parsed here; Ogg Vorbis through libvorbisfile (the reference decoder: the
// stb_vorbis copy in Debian's libstb reads out of bounds on crafted headers).
//
// RIFF WAVE layout, all integers little-endian:
//   "RIFF" u32 size "WAVE", then chunks: id[4] u32 size, data[size], one pad byte when size is odd
//   "fmt " u16 format (1 PCM, 3 float, 0xFFFE extensible) u16 channels u32 rate u32 byteRate
//          u16 blockAlign u16 bits [u16 cbSize u16 validBits u32 mask guid[16]: first u16 =
//          the real format]
//   "data" interleaved samples; 8-bit is unsigned, wider integers are signed
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/asset/AssetDecoder.h"

namespace engine {
namespace {

constexpr int kMaxChannels = 32;
constexpr int kMaxFrequency = 1'000'000;
// Decoded samples above this many floats (1 GiB) are refused: a tiny Vorbis stream can claim
// hours of silence.
constexpr std::size_t kMaxSamples = std::size_t{1} << 28;
// Ogg bytes in memory as the stream that libvorbisfile reads.
struct MemoryStream {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;

    static std::size_t Read(void* out, std::size_t size, std::size_t count, void* source) {
        auto& self = *static_cast<MemoryStream*>(source);
        if (size == 0) return 0;
        const std::size_t wanted = std::min(count, (self.size - self.position) / size);
        std::memcpy(out, self.data + self.position, wanted * size);
        self.position += wanted * size;
        return wanted;
    }
    static int Seek(void* source, ogg_int64_t offset, int whence) {
        auto& self = *static_cast<MemoryStream*>(source);
        ogg_int64_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(self.position);
        if (whence == SEEK_END) base = static_cast<ogg_int64_t>(self.size);
        const ogg_int64_t target = base + offset;
        if (target < 0 || target > static_cast<ogg_int64_t>(self.size)) return -1;
        self.position = static_cast<std::size_t>(target);
        return 0;
    }
    static long Tell(void* source) {
        return static_cast<long>(static_cast<MemoryStream*>(source)->position);
    }
};

std::uint32_t U32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

float Sample(const unsigned char* p, int bits, bool isFloat) {
    if (isFloat) {
        if (bits == 32) {
            float value;
            std::memcpy(&value, p, 4);
            return std::isfinite(value) ? value : 0.0f;
        }
        double value;
        std::memcpy(&value, p, 8);
        return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    }
    switch (bits) {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(U16(p)) / 32768.0f;
        case 24: {
            std::int32_t value = p[0] | (p[1] << 8) | (p[2] << 16);
            if (value & 0x800000) value -= 0x1000000;
            return value / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
    }
}

}  // namespace

Decoded<AudioClip> DecodeWav(std::string name, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return {nullptr, "not a RIFF WAVE file"};
    }
    bool haveFormat = false;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t frequency = 0;
    const unsigned char* samples = nullptr;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const unsigned char* chunk = data + at;
        const std::size_t chunkSize = U32(chunk + 4);
        const std::size_t available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || chunkSize > available) return {nullptr, "damaged fmt chunk"};
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            frequency = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == 0xFFFE) {
                if (chunkSize < 40) return {nullptr, "damaged extensible fmt chunk"};
                format = U16(chunk + 32);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            // Streaming writers leave the size at 0 or 0xFFFFFFFF; take what the file holds.
            sampleBytes = (chunkSize == 0 || chunkSize > available) ? available : chunkSize;
            if (haveFormat) break;
        }
        if (chunkSize > available) break;
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) return {nullptr, "WAVE file without a fmt chunk"};
    if (!samples) return {nullptr, "WAVE file without a data chunk"};
    const bool isFloat = format == 3;
    if (format != 1 && format != 3) {
        return {nullptr, "unsupported WAVE sample format " + std::to_string(format)};
    }
    const bool bitsOk = isFloat ? (bits == 32 || bits == 64)
                                : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk) return {nullptr, "unsupported WAVE sample size " + std::to_string(bits)};
    if (channels <= 0 || channels > kMaxChannels) return {nullptr, "bad WAVE channel count"};
    if (frequency == 0 || frequency > kMaxFrequency) return {nullptr, "bad WAVE sample rate"};

    const std::size_t bytesPerSample = static_cast<std::size_t>(bits) / 8;
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(channels);
    const std::size_t frames = sampleBytes / frameBytes;  // a cut-off last frame is dropped
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = Sample(samples + i * bytesPerSample, bits, isFloat);
    }
    return {std::make_shared<const AudioClip>(std::move(name), channels,
                                              static_cast<int>(frequency), std::move(out)),
            ""};
}

Decoded<AudioClip> DecodeOgg(std::string name, std::string_view bytes) {
    if (bytes.empty()) return {nullptr, "not an Ogg Vorbis stream"};
    MemoryStream stream{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    OggVorbis_File file;
    const ov_callbacks callbacks{&MemoryStream::Read, &MemoryStream::Seek, nullptr,
                                 &MemoryStream::Tell};
    const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
    if (opened < 0) {
        return {nullptr, "not an Ogg Vorbis stream (error " + std::to_string(opened) + ")"};
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels <= 0 || info->channels > kMaxChannels || info->rate <= 0 ||
        info->rate > kMaxFrequency) {
        ov_clear(&file);
        return {nullptr, "bad Ogg Vorbis stream parameters"};
    }
    const int channels = info->channels;
    const long rate = info->rate;
    std::vector<float> out;
    std::string error;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == 0) break;
        if (frames == OV_HOLE) continue;  // a lost or damaged page: skip it as players do
        if (frames < 0) {
            error = "damaged Ogg Vorbis stream";
            break;
        }
        const vorbis_info* current = ov_info(&file, section);
        if (!current || current->channels != channels || current->rate != rate) {
            error = "Ogg Vorbis stream changes its format midway";
            break;
        }
        if (out.size() + static_cast<std::size_t>(frames) * channels > kMaxSamples) {
            error = "Ogg Vorbis stream too long";
            break;
        }
        for (long i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                const float sample = pcm[c][i];
                out.push_back(std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f);
            }
        }
    }
    ov_clear(&file);
    if (!error.empty()) return {nullptr, error};
    if (out.empty()) return {nullptr, "Ogg Vorbis stream without audio"};
    return {std::make_shared<const AudioClip>(std::move(name), channels, static_cast<int>(rate),
                                              std::move(out)),
            ""};
}

}  // namespace engine
