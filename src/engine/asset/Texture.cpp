// Textures made in code, render targets and their pool, sprites made from textures.
#include <algorithm>
#include <cmath>

#include <stb/stb_image_write.h>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// The gate for sizes given by callers; `what` opens the log message. A side of 0 is refused as
// well as one that is too long.
bool SizeAllowed(int width, int height, const char* what) {
    if (width >= 1 && height >= 1 && width <= kMaxTextureSide && height <= kMaxTextureSide)
        return true;
    Log::Error(std::string(what) + " of size " + std::to_string(width) + "x" +
               std::to_string(height) + " refused (1 to " + std::to_string(kMaxTextureSide) +
               " pixels a side)");
    return false;
}

// Rounds to the nearest step, so 0.5 becomes 127.5 and then 128. The test is written as a negated
// comparison because any comparison with NaN is false.
std::uint8_t ToByte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Holds released targets that wait for reuse; one in use is not in here.
std::vector<std::shared_ptr<RenderTexture>>& TemporaryPool() {
    static std::vector<std::shared_ptr<RenderTexture>> pool;
    return pool;
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, std::string name) {
    if (!SizeAllowed(width, height, "a texture")) return nullptr;
    return std::make_shared<Texture2D>(
        std::move(name), width, height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0));
}

// Made on the first call and shared after that. 4 by 4 pixels of 4 bytes make the 64 bytes of 255.
const std::shared_ptr<const Texture2D>& Texture2D::whiteTexture() {
    static const std::shared_ptr<const Texture2D> white =
        std::make_shared<const Texture2D>("white", 4, 4, std::vector<std::uint8_t>(64, 255));
    return white;
}

// Coordinates outside are clamped to the nearest edge pixel, and a texture without a full pixel
// buffer reads as clear.
Color Texture2D::GetPixel(int x, int y) const {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return Color::Clear();
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // y counts from the bottom while rows are stored from the top: in a texture 4 high, y = 0
    // reads stored row 3.
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Unlike GetPixel, this ignores coordinates outside instead of clamping them. It changes the bytes
// and does not call Apply. The pixel buffer must have its full size, which is not checked here.
void Texture2D::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t* p = &pixels[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
}

// Takes the bottom row first, left to right, the same order GetPixels returns. A wrong count
// changes nothing.
void Texture2D::SetPixels(const std::vector<Color>& colors) {
    if (colors.size() != static_cast<std::size_t>(width) * height) {
        Log::Error("SetPixels: " + std::to_string(colors.size()) + " colours for a texture of " +
                   std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(x, y, colors[static_cast<std::size_t>(y) * width + x]);
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    out.reserve(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(GetPixel(x, y));
    return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> bytes;
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return bytes;
    // Captures nothing, so it converts to the plain function pointer stb wants; the vector travels
    // through `context`. It appends, so output may arrive in several pieces.
    const auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), begin, begin + size);
    };
    // Stored rows already run from the top, as PNG wants, so no flip is needed. A failed write may
    // leave part of a file behind, hence the clear; empty means failure.
    if (!stbi_write_png_to_func(append, &bytes, width, height, 4, pixels.data(), width * 4))
        bytes.clear();
    return bytes;
}

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height) {
    if (!SizeAllowed(width, height, "a render target")) return nullptr;
    return std::make_shared<RenderTexture>(width, height);
}

// Depth and sample count are checked before the target is made, then recorded on it. The size
// check is left to the shorter Create.
std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depth,
                                                     int antiAliasing) {
    if (depth != 0 && depth != 16 && depth != 24 && depth != 32) {
        Log::Error("RenderTexture: a depth of " + std::to_string(depth) +
                   " bits is refused (0, 16, 24 or 32)");
        return nullptr;
    }
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8) {
        Log::Error("RenderTexture: anti-aliasing of " + std::to_string(antiAliasing) +
                   " samples is refused (1, 2, 4 or 8)");
        return nullptr;
    }
    auto texture = Create(width, height);
    if (!texture) return nullptr;
    texture->depth = depth;
    texture->antiAliasing = antiAliasing;
    return texture;
}

namespace {
// The reference here keeps the active target alive even when its maker drops it.
std::shared_ptr<RenderTexture>& ActiveTarget() {
    static std::shared_ptr<RenderTexture> active;
    return active;
}
}  // namespace

const std::shared_ptr<RenderTexture>& RenderTexture::active() {
    return ActiveTarget();
}

// Passing nullptr leaves no target active, and ReadPixels then fails.
void RenderTexture::SetActive(std::shared_ptr<RenderTexture> target) {
    ActiveTarget() = std::move(target);
}

// Copies a rectangle of the active target into this texture with its lower left corner at destX,
// destY. False means that no target was active; true does not promise that pixels were copied,
// since parts outside either picture are skipped and a missing pixel buffer ends the call early.
bool Texture2D::ReadPixels(Rect source, int destX, int destY) {
    const RenderTexture* target = RenderTexture::active().get();
    if (target == nullptr) {
        Log::Error("Texture2D.ReadPixels: no render target is active");
        return false;
    }
    // floor and a plain cast differ below zero: -0.5 becomes -1 here, where the cast alone would
    // give 0.
    const int sx = static_cast<int>(std::floor(source.x));
    const int sy = static_cast<int>(std::floor(source.y));
    const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    const std::size_t need = static_cast<std::size_t>(target->width) * target->height * 4;
    if (target->pixels.size() < need ||
        pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return true;
    // Rows are stored from the top; y counts from the bottom.
    for (int j = 0; j < h; ++j) {
        // Clipping each row and column on its own keeps the rest aligned: with sx = -2, the first
        // two columns are skipped and the third lands at destX + 2.
        const int fromY = sy + j, toY = destY + j;
        if (fromY < 0 || fromY >= target->height || toY < 0 || toY >= height) continue;
        for (int i = 0; i < w; ++i) {
            const int fromX = sx + i, toX = destX + i;
            if (fromX < 0 || fromX >= target->width || toX < 0 || toX >= width) continue;
            const std::size_t from =
                (static_cast<std::size_t>(target->height - 1 - fromY) * target->width + fromX) * 4;
            const std::size_t to = (static_cast<std::size_t>(height - 1 - toY) * width + toX) * 4;
            std::copy_n(target->pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        pixels.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return true;
}

// Reuses a spare of exactly this size or makes a new one. Removing it from the pool keeps two
// callers from getting the same target. A reused target is not cleared here, so the caller must
// not expect an empty picture.
std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height) {
    auto& pool = TemporaryPool();
    const auto found = std::find_if(pool.begin(), pool.end(), [&](const auto& t) {
        return t->width == width && t->height == height;
    });
    if (found != pool.end()) {
        auto texture = *found;
        pool.erase(found);
        return texture;
    }
    auto texture = Create(width, height);
    if (texture) texture->Apply();
    return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return;
    auto& pool = TemporaryPool();
    // A second release of the same target is ignored; a duplicate entry would let two later
    // callers share it.
    if (std::find(pool.begin(), pool.end(), texture) == pool.end()) pool.push_back(texture);
    // A few spare targets are enough; drop the oldest beyond that.
    if (pool.size() > 8) pool.erase(pool.begin());
}

int RenderTexture::temporaryPoolSize() {
    return static_cast<int>(TemporaryPool().size());
}

std::shared_ptr<const Sprite> Sprite::Create(std::shared_ptr<const Texture2D> texture, Rect rect,
                                             Vector2 pivot, float pixelsPerUnit, Vector4 border) {
    if (!texture) {
        Log::Error("Sprite.Create: no texture");
        return nullptr;
    }
    // Written as a negated whole so that a NaN in the rectangle fails too. Touching the edge is
    // allowed: x = 60 with width 4 fits a texture 64 wide.
    if (!(rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 &&
          rect.x + rect.width <= texture->width && rect.y + rect.height <= texture->height)) {
        Log::Error("Sprite.Create: the rectangle lies outside the texture '" + texture->name() +
                   "'");
        return nullptr;
    }
    // Zero, negative, NaN and infinite values fall back to 100 without a log line, so a sprite's
    // scale can be divided by.
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) pixelsPerUnit = 100;
    return std::make_shared<const Sprite>(texture->name(), std::move(texture), rect, pivot,
                                          pixelsPerUnit, border);
}

}  // namespace engine
