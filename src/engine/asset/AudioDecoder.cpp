// WAV (RIFF) parsed here; Ogg Vorbis through libvorbisfile (the reference decoder: the
// stb_vorbis copy in Debian's libstb reads out of bounds on crafted headers); MP3 through
// libmpg123. Making a clip reads only the header (for MP3 a scan of the frame headers, which
// gives the exact length without decoding); AudioClip::Decode decodes the whole clip.
//
// RIFF WAVE layout, all integers little-endian:
//   "RIFF" u32 size "WAVE", then chunks: id[4] u32 size, data[size], one pad byte when size is odd
//   "fmt " u16 format (1 PCM, 3 float, 0xFFFE extensible) u16 channels u32 rate u32 byteRate
//          u16 blockAlign u16 bits [u16 cbSize u16 validBits u32 mask guid[16]: first u16 =
//          the real format]
//   "data" interleaved samples; 8-bit is unsigned, wider integers are signed
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <mpg123.h>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

// Bounds the size of a frame: 32 channels of 64-bit samples make 256 bytes.
constexpr int kMaxChannels = 32;
// Also keeps a sample rate well within int, to which the Decode functions below cast it.
constexpr int kMaxFrequency = 1'000'000;
// Decoded samples above this many floats (1 GiB) are refused: a tiny Vorbis stream can claim
// hours of silence.
constexpr std::size_t kMaxSamples = std::size_t{1} << 28;
// Ogg bytes in memory as the stream that libvorbisfile reads.
struct MemoryStream {
    const unsigned char* data;
    std::size_t size;
    // Stays between 0 and size: Read advances by no more than what is left and Seek refuses
    // targets outside.
    std::size_t position;

    // Follows fread: the result counts whole items, not bytes. With 18 bytes left, size 4 and
    // count 10 it copies 16 bytes, returns 4 and leaves the last 2 unread. At the end it returns
    // 0.
    static std::size_t Read(void* out, std::size_t size, std::size_t count, void* source) {
        auto& self = *static_cast<MemoryStream*>(source);
        // Avoids dividing by zero in the next step.
        if (size == 0) return 0;
        const std::size_t wanted = std::min(count, (self.size - self.position) / size);
        std::memcpy(out, self.data + self.position, wanted * size);
        self.position += wanted * size;
        return wanted;
    }
    // Follows fseek: 0 on success, -1 on failure, and a failed seek leaves the position alone.
    // SEEK_SET is the case where base stays 0. A target equal to the size is allowed, because
    // seeking to the end is how a reader finds the length.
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
    // libmpg123's reader interface over the same bytes.
    static mpg123_ssize_t ReadBytes(void* source, void* out, std::size_t count) {
        // With an item size of 1 the item count is the byte count, which is what libmpg123
        // expects; 0 tells it that the input has ended.
        return static_cast<mpg123_ssize_t>(Read(out, 1, count, source));
    }
    // Follows lseek rather than fseek: success returns the new position, not 0.
    static off_t SeekBytes(void* source, off_t offset, int whence) {
        if (Seek(source, offset, whence) != 0) return -1;
        return static_cast<off_t>(static_cast<MemoryStream*>(source)->position);
    }
};

std::uint32_t U32(const unsigned char* p) {
    // The top byte is made unsigned before the shift, since a value of 128 or more shifted by 24
    // would not fit a signed int. Reading byte by byte also works at any alignment.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Converts one stored sample to float. Integers are divided by half their range, so 8-bit 0, 128
// and 255 become -1, 0 and about 0.992. Float samples are not clamped and may exceed 1, but NaN
// and infinity become silence. The caller must have checked `bits` as ReadWavLayout does, because
// it decides how many bytes are read.
float Sample(const unsigned char* p, int bits, bool isFloat) {
    if (isFloat) {
        if (bits == 32) {
            float value;
            // Copied rather than cast, because samples in a file need not be aligned for a float.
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
            // Extends the sign from bit 23: 0xFFFFFF is 16777215, minus 16777216 gives -1.
            if (value & 0x800000) value -= 0x1000000;
            return value / 8388608.0f;
        }
        default:
            // Divides in double, because a float can't hold every 32-bit integer; this way the
            // value is rounded once, at the end.
            return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
    }
}

// Where the samples of a RIFF WAVE file lie and how they are stored.
struct WavLayout {
    int channels = 0;
    int bits = 0;
    bool isFloat = false;
    std::uint32_t frequency = 0;
    // Points into the bytes given to ReadWavLayout, so the layout must not outlive them.
    const unsigned char* samples = nullptr;
    // A frame is one sample for each channel.
    std::size_t frames = 0;
};

// Reads the header; an error text for a file that is not a sound WAVE file.
std::string ReadWavLayout(std::string_view bytes, WavLayout& layout) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // The size test comes first so that both comparisons stay inside the data.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return "not a RIFF WAVE file";
    }
    bool haveFormat = false;
    int format = 0;
    std::size_t sampleBytes = 0;
    std::size_t at = 12;
    // A chunk is looked at only when its 8-byte head is complete; a shorter tail is ignored. The
    // condition also keeps `available` below from wrapping.
    while (at + 8 <= size) {
        const unsigned char* chunk = data + at;
        const std::size_t chunkSize = U32(chunk + 4);
        const std::size_t available = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at chunk + 24, which is the 8-byte head plus these 16
            // bytes.
            if (chunkSize < 16 || chunkSize > available) return "damaged fmt chunk";
            format = U16(chunk + 8);
            layout.channels = U16(chunk + 10);
            layout.frequency = U32(chunk + 12);
            layout.bits = U16(chunk + 22);
            if (format == 0xFFFE) {
                if (chunkSize < 40) return "damaged extensible fmt chunk";
                // The GUID lies 24 bytes into the chunk's data, hence 32 from its head. Its first
                // two bytes replace the extensible marker, so the checks after the loop see the
                // real format.
                format = U16(chunk + 32);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            layout.samples = chunk + 8;
            // Streaming writers leave the size at 0 or 0xFFFFFFFF: take what the file holds.
            // Any other size beyond the end of the file marks a cut-off file.
            const bool streamed = chunkSize == 0 || chunkSize == 0xFFFFFFFFu;
            if (!streamed && chunkSize > available) return "WAVE data chunk runs past the file";
            sampleBytes = streamed ? available : chunkSize;
            // Both chunks are known, so anything behind the samples is skipped. When data comes
            // before fmt, the walk goes on to look for the format.
            if (haveFormat) break;
        }
        // An unknown chunk that runs past the end stops the walk without an error of its own; the
        // checks below decide whether enough was found.
        if (chunkSize > available) break;
        // Adds the pad byte for odd sizes: a 5-byte chunk takes 8 + 5 + 1 = 14 bytes. The size was
        // just checked against the file, so the sum can pass the end by one pad byte at most,
        // which ends the loop.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) return "WAVE file without a fmt chunk";
    if (!layout.samples) return "WAVE file without a data chunk";
    layout.isFloat = format == 3;
    if (format != 1 && format != 3)
        return "unsupported WAVE sample format " + std::to_string(format);
    const int bits = layout.bits;
    const bool bitsOk = layout.isFloat ? (bits == 32 || bits == 64)
                                       : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk) return "unsupported WAVE sample size " + std::to_string(bits);
    if (layout.channels <= 0 || layout.channels > kMaxChannels) return "bad WAVE channel count";
    if (layout.frequency == 0 || layout.frequency > kMaxFrequency) return "bad WAVE sample rate";
    // The checks above leave at least 8 bits and one channel, so this is never zero. For 16-bit
    // stereo it is 4, and 10 bytes of samples then give 2 frames.
    const std::size_t frameBytes =
        static_cast<std::size_t>(bits) / 8 * static_cast<std::size_t>(layout.channels);
    layout.frames = sampleBytes / frameBytes;  // a cut-off last frame is dropped
    return "";
}

// Parses the header again from the bytes the clip kept, so no pointer into them has to be stored
// between loading and decoding.
AudioSamples WavSamples(std::string_view bytes) {
    WavLayout layout;
    if (std::string error = ReadWavLayout(bytes, layout); !error.empty()) return {{}, error};
    const std::size_t bytesPerSample = static_cast<std::size_t>(layout.bits) / 8;
    // The result grows with the file, not with a claimed length: the worst case is 8-bit audio,
    // where each byte becomes a 4-byte float.
    std::vector<float> out(layout.frames * layout.channels);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // `i` counts interleaved samples across the channels. In 24-bit stereo, sample 3 is the
        // second channel of frame 1 and starts at byte 9. Since frames was rounded down, the last
        // read ends inside the data chunk.
        out[i] = Sample(layout.samples + i * bytesPerSample, layout.bits, layout.isFloat);
    }
    return {std::move(out), ""};
}

// An open Ogg Vorbis stream over bytes in memory.
class OggStream {
public:
    // Does not throw on bad data but sets error_. Callers must check error() before using anything
    // else, because file_ may not be open. The bytes are not copied and must outlive the object.
    explicit OggStream(std::string_view bytes)
        : stream_{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0} {
        if (bytes.empty()) {
            error_ = "not an Ogg Vorbis stream";
            return;
        }
        // There is no close callback, since the stream only borrows its bytes and has nothing to
        // release.
        const ov_callbacks callbacks{&MemoryStream::Read, &MemoryStream::Seek, nullptr,
                                     &MemoryStream::Tell};
        const int opened = ov_open_callbacks(&stream_, &file_, nullptr, 0, callbacks);
        if (opened < 0) {
            error_ = "not an Ogg Vorbis stream (error " + std::to_string(opened) + ")";
            return;
        }
        // Set before the parameters are checked, so that the destructor also frees a stream
        // refused below. After a failed open it stays false and ov_clear is not called.
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (!info || info->channels <= 0 || info->channels > kMaxChannels || info->rate <= 0 ||
            info->rate > kMaxFrequency) {
            error_ = "bad Ogg Vorbis stream parameters";
            return;
        }
        channels_ = info->channels;
        rate_ = info->rate;
    }
    ~OggStream() {
        if (open_) ov_clear(&file_);
    }
    // The library holds the address of stream_, so a copy would read through the other object, and
    // both would free the same decoder state.
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    const std::string& error() const { return error_; }
    int channels() const { return channels_; }
    long rate() const { return rate_; }
    // Sample frames of the whole stream, from its last granule position; negative when unknown.
    ogg_int64_t frames() { return ov_pcm_total(&file_, -1); }

    // Decodes from the current position to the end, so it gives the whole clip only on a freshly
    // opened stream. The library hands out one array per channel, valid until the next read; they
    // are interleaved into `out` as left, right, left, right for stereo.
    AudioSamples ReadAll() {
        std::vector<float> out;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            const long frames = ov_read_float(&file_, &pcm, 4096, &section);
            if (frames == 0) break;
            if (frames == OV_HOLE) continue;  // a lost or damaged page: skip it as players do
            // Other errors discard what was decoded so far rather than return a shortened clip.
            if (frames < 0) return {{}, "damaged Ogg Vorbis stream"};
            const vorbis_info* current = ov_info(&file_, section);
            // A chained Ogg file may hold several streams with their own formats. The clip has one
            // rate and one channel count, and the copy loop below indexes pcm with channels_, so a
            // different section can't be mixed in.
            if (!current || current->channels != channels_ || current->rate != rate_) {
                return {{}, "Ogg Vorbis stream changes its format midway"};
            }
            // Counts the samples really decoded, before they are stored, so the limit does not
            // depend on the length stated in the file.
            if (out.size() + static_cast<std::size_t>(frames) * channels_ > kMaxSamples) {
                return {{}, "Ogg Vorbis stream too long"};
            }
            for (long i = 0; i < frames; ++i) {
                for (int c = 0; c < channels_; ++c) {
                    const float sample = pcm[c][i];
                    // Lossy decoding can overshoot full scale, hence the clamp. NaN is tested
                    // first because std::clamp would let it through.
                    out.push_back(std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f);
                }
            }
        }
        return {std::move(out), ""};
    }

private:
    MemoryStream stream_;
    OggVorbis_File file_{};
    bool open_ = false;
    std::string error_;
    int channels_ = 0;
    long rate_ = 0;
};

// An open MP3 stream over bytes in memory, decoding to 32-bit float.
class Mp3Stream {
public:
    // As with OggStream, failure is reported through error(), which must be checked first, and the
    // bytes are borrowed. An early return after mpg123_new needs no cleanup, since the destructor
    // deletes the handle.
    explicit Mp3Stream(std::string_view bytes)
        : stream_{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0} {
        if (bytes.empty()) {
            error_ = "not an MP3 stream";
            return;
        }
        int result = MPG123_OK;
        handle_ = mpg123_new(nullptr, &result);
        if (!handle_) {
            error_ = "cannot start the MP3 decoder";
            return;
        }
        // Adds the flag to the defaults instead of replacing them; it stops the library from
        // printing messages.
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Clears the accepted output formats, then allows each rate the library knows in 32-bit
        // float only. Without this it could pick 16-bit output, and ReadAll would misread its
        // buffer.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (std::size_t i = 0; i < rateCount; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
        // The reader functions must be in place before the handle is opened. The cleanup function
        // is null because stream_ is a member and is not owned by the library.
        if (mpg123_replace_reader_handle(handle_, &MemoryStream::ReadBytes,
                                         &MemoryStream::SeekBytes, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle_, &stream_) != MPG123_OK) {
            error_ = "not an MP3 stream";
            return;
        }
        int encoding = 0;
        // Reads ahead to the first frame, so data without one fails here. It also takes the first
        // format report, which lets ReadAll treat a later MPG123_NEW_FORMAT as a change midway.
        if (mpg123_getformat(handle_, &rate_, &channels_, &encoding) != MPG123_OK ||
            channels_ <= 0 || rate_ <= 0 || encoding != MPG123_ENC_FLOAT_32) {
            error_ = "not an MP3 stream";
        }
    }
    ~Mp3Stream() {
        if (handle_) mpg123_delete(handle_);
    }
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    const std::string& error() const { return error_; }
    int channels() const { return channels_; }
    long rate() const { return rate_; }
    // Sample frames of the whole stream after a scan of every frame header; negative when the
    // stream holds no frame.
    off_t frames() {
        // Without the scan, mpg123_length may return only an estimate.
        if (mpg123_scan(handle_) != MPG123_OK) return -1;
        return mpg123_length(handle_);
    }

    // Like the Ogg version, reads on from the current position and needs a fresh stream for the
    // whole clip. The library already interleaves the channels.
    AudioSamples ReadAll() {
        std::vector<float> out;
        float buffer[4096];
        for (;;) {
            std::size_t done = 0;
            // Sizes go in and come out in bytes, hence the division below. The buffer holds 4096
            // floats, or 2048 stereo frames.
            const int result = mpg123_read(handle_, buffer, sizeof buffer, &done);
            const std::size_t count = done / sizeof(float);
            if (out.size() + count > kMaxSamples) return {{}, "MP3 stream too long"};
            // Samples are stored before the result is examined, because a call can deliver the
            // last ones together with MPG123_DONE.
            for (std::size_t i = 0; i < count; ++i) {
                out.push_back(std::isfinite(buffer[i]) ? std::clamp(buffer[i], -1.0f, 1.0f) : 0.0f);
            }
            if (result == MPG123_DONE) break;
            if (result == MPG123_NEW_FORMAT) return {{}, "MP3 stream changes its format midway"};
            if (result != MPG123_OK) return {{}, "damaged MP3 stream"};
        }
        return {std::move(out), ""};
    }

private:
    MemoryStream stream_;
    mpg123_handle* handle_ = nullptr;
    std::string error_;
    long rate_ = 0;
    int channels_ = 0;
};

}  // namespace

Decoded<AudioClip> DecodeWav(std::string name, std::string_view bytes) {
    WavLayout layout;
    if (std::string error = ReadWavLayout(bytes, layout); !error.empty()) return {nullptr, error};
    // The clip gets its own copy of the file, so only plain numbers are taken from the layout and
    // its pointer is dropped. A file with an empty data chunk gives a clip of zero frames, whereas
    // Ogg and MP3 files without audio are refused.
    return {std::make_shared<const AudioClip>(std::move(name), AudioEncoding::Wav,
                                              std::string(bytes), layout.channels,
                                              static_cast<int>(layout.frequency), layout.frames),
            ""};
}

Decoded<AudioClip> DecodeOgg(std::string name, std::string_view bytes) {
    OggStream stream(bytes);
    if (!stream.error().empty()) return {nullptr, stream.error()};
    const ogg_int64_t frames = stream.frames();
    // Covers the library's negative error codes too, and makes the unsigned cast below valid.
    if (frames <= 0) return {nullptr, "Ogg Vorbis stream without audio"};
    // Refuses an overlong clip at load time instead of at its first decode. The limit of 268435456
    // samples is 134217728 stereo frames, about 46 minutes at 48000 Hz.
    if (static_cast<std::uint64_t>(frames) * stream.channels() > kMaxSamples) {
        return {nullptr, "Ogg Vorbis stream too long"};
    }
    return {std::make_shared<const AudioClip>(
                std::move(name), AudioEncoding::Ogg, std::string(bytes), stream.channels(),
                static_cast<int>(stream.rate()), static_cast<std::size_t>(frames)),
            ""};
}

Decoded<AudioClip> DecodeMp3(std::string name, std::string_view bytes) {
    Mp3Stream stream(bytes);
    if (!stream.error().empty()) return {nullptr, stream.error()};
    // The constructor checks only for positive values, so the upper limits are applied here,
    // before the scan of the whole stream.
    if (stream.channels() > kMaxChannels || stream.rate() > kMaxFrequency) {
        return {nullptr, "bad MP3 stream parameters"};
    }
    const off_t frames = stream.frames();
    if (frames <= 0) return {nullptr, "MP3 stream without audio"};
    if (static_cast<std::uint64_t>(frames) * stream.channels() > kMaxSamples) {
        return {nullptr, "MP3 stream too long"};
    }
    return {std::make_shared<const AudioClip>(
                std::move(name), AudioEncoding::Mp3, std::string(bytes), stream.channels(),
                static_cast<int>(stream.rate()), static_cast<std::size_t>(frames)),
            ""};
}

Decoded<AudioClip> DecodeAudioClip(std::string name, std::string_view bytes,
                                   std::string_view fileName) {
    const std::string lower = AsciiLower(fileName);
    const auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
    // The bytes count only when there is no name: a file called .wav that holds Ogg data goes to
    // DecodeWav and fails there.
    if (lower.ends_with(".wav") || (lower.empty() && starts("RIFF"))) {
        return DecodeWav(std::move(name), bytes);
    }
    if (lower.ends_with(".ogg") || (lower.empty() && starts("OggS"))) {
        return DecodeOgg(std::move(name), bytes);
    }
    // MP3 is the fallback for unnamed bytes because such files have no single signature: they may
    // start with a tag or directly with a frame.
    if (lower.ends_with(".mp3") || lower.empty()) return DecodeMp3(std::move(name), bytes);
    return {nullptr, "not an audio file name: " + std::string(fileName)};
}

// Decodes anew on each call and stores nothing in the clip. Each call opens its own stream over
// encoded_, so calls share no decoder state or read position.
AudioSamples AudioClip::Decode() const {
    try {
        switch (encoding_) {
            case AudioEncoding::Pcm:
                return {pcm_, ""};
            case AudioEncoding::Wav:
                return WavSamples(encoded_);
            case AudioEncoding::Ogg: {
                OggStream stream(encoded_);
                if (!stream.error().empty()) return {{}, stream.error()};
                return stream.ReadAll();
            }
            case AudioEncoding::Mp3: {
                Mp3Stream stream(encoded_);
                if (!stream.error().empty()) return {{}, stream.error()};
                return stream.ReadAll();
            }
        }
    } catch (const std::bad_alloc&) {
        return {{}, "out of memory while decoding"};
    }
    // Reached only when encoding_ holds none of the values above.
    return {{}, "unknown audio encoding"};
}

}  // namespace engine
