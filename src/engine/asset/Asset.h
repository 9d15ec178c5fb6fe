#pragma once
// Typed assets as content bundles deliver them and as scenes, templates and the interface
// toolkit use them. Assets are shared and immutable once loaded: whoever holds a shared_ptr
// keeps the asset alive, also after its bundle is unloaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Math.h"

namespace engine {

enum class AssetType {
    Template,
    Texture,
    Sprite,
    AudioClip,
    Text,
    AnimationClip,
    Model,
    Scene,
    Font,
};

class Asset {
public:
    explicit Asset(std::string name) : name_(std::move(name)) {}
    virtual ~Asset() = default;
    virtual AssetType type() const = 0;
    // The asset's name: the file name without folder and extension, as given in the bundle.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// An object template: a JSON document of objects and components (see engine/scene's data
// format), instantiated by the scene module.
class TemplateAsset final : public Asset {
public:
    TemplateAsset(std::string name, nlohmann::json document)
        : Asset(std::move(name)), document(std::move(document)) {}
    AssetType type() const override { return AssetType::Template; }
    const nlohmann::json document;
};

// Pixels, RGBA with 8 bits per channel, rows from the top in `pixels`. Decoded textures are
// shared as `const`; a texture made in code (Create) can be changed: SetPixel and SetPixels
// change the pixels, Apply marks the change for the renderer (which uploads a texture once and
// again only when its version has changed). GetPixel and SetPixel count y from the bottom row,
// as screen positions do. NOT thread safe: main thread only once shared.
class Texture2D : public Asset {
public:
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
        : Asset(std::move(name)), width(width), height(height), pixels(std::move(pixels)) {}
    AssetType type() const override { return AssetType::Texture; }

    // A transparent black texture of that size; nullptr (and an error in the log) for a size
    // below 1 or above kMaxTextureSide on either side.
    static std::shared_ptr<Texture2D> Create(int width, int height, std::string name = "Texture2D");
    // The shared plain white 4x4 texture.
    static const std::shared_ptr<const Texture2D>& whiteTexture();

    // Out-of-range coordinates are clamped (GetPixel) or ignored (SetPixel).
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);
    // All pixels from the bottom row up, width x height of them; another count is refused
    // with an error.
    void SetPixels(const std::vector<Color>& colors);
    std::vector<Color> GetPixels() const;
    // Copies the `source` rectangle of the active render target (RenderTexture::active(), origin
    // bottom-left) into this texture with its bottom-left corner at (destX, destY). Only pixels
    // inside both the target and this texture are copied. False (and an error in the log) when
    // no render target is active. Apply is left to the caller.
    bool ReadPixels(Rect source, int destX, int destY);
    void Apply() { ++version_; }
    std::uint64_t version() const { return version_; }
    // PNG bytes (stb_image_write); empty on failure.
    std::vector<std::uint8_t> EncodeToPNG() const;

    const int width;
    const int height;
    std::vector<std::uint8_t> pixels;

private:
    std::uint64_t version_ = 0;
};

// A render target: a texture the renderer draws into (a camera's target, the destination of a
// blit). Its `pixels` hold what was drawn last, read back by the renderer, so a target can be
// shown by a raw image, encoded or read like any texture.
//
// The active render target is the one that Texture2D::ReadPixels reads (none by default: the
// active target is held, so a target stays alive while it is active). liveCount() counts the
// targets that exist, so that code which makes its own can be checked for leaving none behind.
class RenderTexture final : public Texture2D {
public:
    RenderTexture(int width, int height, std::string name = "RenderTexture")
        : Texture2D(std::move(name), width, height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)) {
        ++live_;
    }
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;
    ~RenderTexture() override { --live_; }
    // nullptr (and an error in the log) for a size out of range (see Texture2D::Create).
    static std::shared_ptr<RenderTexture> Create(int width, int height);
    // A target with a depth buffer of `depth` bits (0, 16, 24 or 32) and `antiAliasing` samples
    // (1, 2, 4 or 8; other values are refused: nullptr with an error in the log).
    static std::shared_ptr<RenderTexture> Create(int width, int height, int depth,
                                                 int antiAliasing);
    int depth = 24;
    int antiAliasing = 1;

    static const std::shared_ptr<RenderTexture>& active();
    static void SetActive(std::shared_ptr<RenderTexture> target);
    static int liveCount() { return live_; }
    // A target from the pool of temporary targets (a released one of the same size when there
    // is one); give it back with ReleaseTemporary.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Temporary targets waiting in the pool.
    static int temporaryPoolSize();

private:
    static inline int live_ = 0;  // main thread only, like the textures
};

// A rectangle of a texture (by default all of it) with a pivot in 0..1, the pixels that make
// one unit, and borders for nine-slice drawing (left, bottom, right, top in pixels).
class Sprite final : public Asset {
public:
    Sprite(std::string name, std::shared_ptr<const Texture2D> texture, Rect rect,
           Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100, Vector4 border = {})
        : Asset(std::move(name)),
          texture(std::move(texture)),
          rect(rect),
          pivot(pivot),
          pixelsPerUnit(pixelsPerUnit),
          border(border) {}
    AssetType type() const override { return AssetType::Sprite; }
    // A sprite of a texture made in code; nullptr (and an error in the log) without a texture
    // or for a rectangle outside it.
    static std::shared_ptr<const Sprite> Create(std::shared_ptr<const Texture2D> texture, Rect rect,
                                                Vector2 pivot = {0.5f, 0.5f},
                                                float pixelsPerUnit = 100, Vector4 border = {});
    const std::shared_ptr<const Texture2D> texture;
    const Rect rect;
    const Vector2 pivot;
    const float pixelsPerUnit;
    const Vector4 border;
};

// How an audio clip's bytes are stored.
enum class AudioEncoding { Pcm, Wav, Ogg, Mp3 };

// Decoded audio: interleaved float samples in -1..1, or the reason decoding failed.
struct AudioSamples {
    std::vector<float> samples;  // empty on failure (and for a clip of no samples)
    std::string error;           // why decoding failed; empty on success
};

// An audio clip. A clip from a file keeps the file's encoded bytes and only their header is
// read when it is made (channels, frequency, sample frames); Decode() produces the samples when
// a player needs them, so that a clip streamed from its bytes is never decoded whole. A clip
// made from samples in code (AudioEncoding::Pcm) holds them instead of bytes.
//
// Threads: every member may be called from any thread, except cache(), which belongs to the
// audio device (main thread only).
class AudioClip final : public Asset {
public:
    // A clip over the encoded bytes of a file whose header gave these figures.
    AudioClip(std::string name, AudioEncoding encoding, std::string encoded, int channels,
              int frequency, std::size_t frames)
        : Asset(std::move(name)),
          channels(channels),
          frequency(frequency),
          encoding_(encoding),
          encoded_(std::move(encoded)),
          frames_(frames) {}
    // A clip of interleaved samples made in code.
    AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
        : Asset(std::move(name)),
          channels(channels),
          frequency(frequency),
          encoding_(AudioEncoding::Pcm),
          pcm_(std::move(samples)),
          frames_(channels > 0 ? pcm_.size() / channels : 0) {}
    AssetType type() const override { return AssetType::AudioClip; }

    // Sample frames per channel (what an engine calls the clip's "samples").
    std::size_t frameCount() const { return frames_; }
    std::size_t samples() const { return frames_; }
    // Length in seconds.
    float length() const { return frequency > 0 ? static_cast<float>(frames_) / frequency : 0.0f; }
    AudioEncoding encoding() const { return encoding_; }
    // The file's bytes; empty for a clip made from samples.
    const std::string& encodedBytes() const { return encoded_; }
    // Decodes the whole clip (a fresh copy on every call; callers keep what they need).
    AudioSamples Decode() const;

    // A slot for what the audio device derives from the clip (its decoded copy in the device's
    // format), made on first decoded play and dropped with the clip.
    std::shared_ptr<void>& cache() const { return cache_; }

    const int channels;
    const int frequency;

private:
    AudioEncoding encoding_;
    std::string encoded_;
    std::vector<float> pcm_;
    std::size_t frames_;
    mutable std::shared_ptr<void> cache_;
};

// A text or bytes asset: the file's content unchanged.
class TextAsset final : public Asset {
public:
    TextAsset(std::string name, std::string bytes)
        : Asset(std::move(name)), bytes_(std::move(bytes)) {}
    AssetType type() const override { return AssetType::Text; }
    const std::string& text() const { return bytes_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// An animation clip: a JSON document with "length" (seconds), "loop" and "curves".
class AnimationClip final : public Asset {
public:
    AnimationClip(std::string name, float length, bool loop, nlohmann::json curves)
        : Asset(std::move(name)), length(length), loop(loop), curves(std::move(curves)) {}
    AssetType type() const override { return AssetType::AnimationClip; }
    const float length;
    const bool loop;
    const nlohmann::json curves;
};

// A model file that holds named sub-assets (sprites of an atlas, clips of a model).
class ModelAsset final : public Asset {
public:
    ModelAsset(std::string name, std::vector<std::shared_ptr<const Asset>> subAssets)
        : Asset(std::move(name)), subAssets(std::move(subAssets)) {}
    AssetType type() const override { return AssetType::Model; }
    const std::vector<std::shared_ptr<const Asset>> subAssets;
};

// A font file (TTF, OTF or a TTC collection) as bytes, checked when decoded; engine/asset/Font.h
// draws with it.
class FontAsset final : public Asset {
public:
    FontAsset(std::string name, std::string bytes, int faceCount)
        : Asset(std::move(name)), bytes(std::move(bytes)), faceCount(faceCount) {}
    AssetType type() const override { return AssetType::Font; }
    const std::string bytes;
    const int faceCount;  // faces in the file (more than 1 for a collection)
};

// A scene document (see engine/scene's data format).
class SceneAsset final : public Asset {
public:
    SceneAsset(std::string name, nlohmann::json document)
        : Asset(std::move(name)), document(std::move(document)) {}
    AssetType type() const override { return AssetType::Scene; }
    const nlohmann::json document;
};

// Finds an asset by name and type for references inside scene and template documents.
// Returns nullptr when nothing of that name and type is known.
using AssetResolver =
    std::function<std::shared_ptr<const Asset>(std::string_view name, AssetType type)>;

}  // namespace engine
