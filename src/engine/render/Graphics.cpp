/*
 * Applies a material to RGBA8 pixels on the CPU: sampling with tiling and offset first, then grey
 * and tint, then blur. Blit builds the result in a buffer of its own and hands it to the
 * destination at the end, so source and destination may be the same texture. Filtered runs Blit
 * into a copy of equal size and caches it by texture and material, comparing the version of both
 * before reuse. The cache and the blit counter are shared statics without a lock.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/base/Log.h"
#include "engine/ui/Material.h"

namespace engine {
namespace {

constexpr const char* kGrey = "Frame/UI/Grey";
constexpr const char* kBlur = "Frame/Effect/GaussianBlur";

bool IsShader(const Material* m, const char* name) {
    return m && m->shaderName() == name;
}

// Decides whether Filtered makes a copy at all. An effect added to Blit must be listed here too,
// or Filtered would return the texture unaltered.
bool Changes(const Material* m) {
    if (!m) return false;
    return IsShader(m, kGrey) || IsShader(m, kBlur) || m->HasProperty("_TintColor") ||
           !(m->mainTextureOffset() == Vector2{0, 0}) || !(m->mainTextureScale() == Vector2{1, 1});
}

// Takes a value on the 0 to 255 scale and limits it, so 200 with a tint of 2 becomes 255 instead
// of wrapping round.
std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void GreyAndTint(std::vector<std::uint8_t>& px, const Material* m) {
    const bool grey = IsShader(m, kGrey);
    const bool tint = m && m->HasProperty("_TintColor");
    if (!grey && !tint) return;
    const Color t = tint ? m->GetColor("_TintColor") : Color::White();
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        float r = px[i], g = px[i + 1], b = px[i + 2];
        // Pure red (255, 0, 0) gives 76.2 in all three channels, stored as 76 under a white tint.
        // Grey comes before the tint, so a tinted grey keeps the tint's hue.
        if (grey) r = g = b = 0.299f * r + 0.587f * g + 0.114f * b;
        px[i] = Byte(r * t.r);
        px[i + 1] = Byte(g * t.g);
        px[i + 2] = Byte(b * t.b);
        px[i + 3] = Byte(px[i + 3] * t.a);
    }
}

// One blur pass along x (horizontal) or y.
void BlurPass(std::vector<std::uint8_t>& px, int w, int h, float radius, bool horizontal) {
    // Written as a negation so that a NaN radius returns here as well.
    if (!(radius > 0)) return;
    const int r = static_cast<int>(std::ceil(std::min(radius, 64.0f)));
    if (r <= 0 || w <= 0 || h <= 0) return;
    // The lower limit keeps sigma away from zero. A radius of 0.4 gives r = 1 and sigma 0.5, with
    // weights 1 and 0.135, which become about 0.787 and 0.107 once divided by their sum.
    const float sigma = std::max(radius / 2, 0.5f);
    std::vector<float> weights(r + 1);
    float sum = 0;
    for (int k = 0; k <= r; ++k) {
        weights[k] = std::exp(-(k * k) / (2 * sigma * sigma));
        // Only half of the symmetric kernel is stored, so each weight but the centre one counts
        // twice. With a total of 1, an even area keeps its value.
        sum += k == 0 ? weights[k] : 2 * weights[k];
    }
    for (float& wk : weights)
        wk /= sum;
    // Reads come from a copy, because pixels already blurred would otherwise feed into their
    // neighbours.
    const std::vector<std::uint8_t> src = px;
    const int along = horizontal ? w : h, across = horizontal ? h : w;
    for (int a = 0; a < across; ++a) {
        for (int i = 0; i < along; ++i) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -r; k <= r; ++k) {
                // Beyond an edge the edge pixel is repeated, so the weights still add up to 1
                // there.
                const int j = std::clamp(i + k, 0, along - 1);
                const int x = horizontal ? j : a, y = horizontal ? a : j;
                const std::uint8_t* p = &src[(static_cast<std::size_t>(y) * w + x) * 4];
                const float wk = weights[std::abs(k)];
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c] * wk;
            }
            const int x = horizontal ? i : a, y = horizontal ? a : i;
            std::uint8_t* out = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int c = 0; c < 4; ++c)
                out[c] = Byte(acc[c]);
        }
    }
}

// Samples `source` into a w x h buffer (nearest), with the material's offset and tiling.
std::vector<std::uint8_t> Sample(const Texture2D& source, int w, int h, const Material* m) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    const Vector2 scale = m ? m->mainTextureScale() : Vector2{1, 1};
    const Vector2 offset = m ? m->mainTextureOffset() : Vector2{0, 0};
    const int sw = source.width, sh = source.height;
    for (int y = 0; y < h; ++y) {
        // v counts from the bottom, rows from the top.
        const float v = (h - 1 - y + 0.5f) / h * scale.y + offset.y;
        // Subtracting the floor wraps negative values too: -0.25 becomes 0.75.
        const float fv = v - std::floor(v);
        // For 4 rows copied to 4, y = 0 gives v = 0.875 and source row 0, so the picture stays
        // upright. The clamp covers a fraction that rounds up to 1.
        const int sy = std::clamp(sh - 1 - static_cast<int>(fv * sh), 0, sh - 1);
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w * scale.x + offset.x;
            const float fu = u - std::floor(u);
            const int sx = std::clamp(static_cast<int>(fu * sw), 0, sw - 1);
            std::copy_n(&source.pixels[(static_cast<std::size_t>(sy) * sw + sx) * 4], 4,
                        &out[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    }
    return out;
}

bool HasPixels(const Texture2D* t) {
    return t && t->width > 0 && t->height > 0 &&
           t->pixels.size() >= static_cast<std::size_t>(t->width) * t->height * 4;
}

// The weak pointer lets the source texture die while its result is cached; Filtered then drops the
// entry.
struct CacheEntry {
    std::weak_ptr<const Texture2D> texture;
    std::uint64_t textureVersion = 0;
    std::uint64_t materialVersion = 0;
    std::shared_ptr<const Texture2D> result;
};
using CacheKey = std::pair<const Texture2D*, const Material*>;
std::map<CacheKey, CacheEntry>& Cache() {
    static std::map<CacheKey, CacheEntry> cache;
    return cache;
}

}  // namespace

namespace {
std::uint64_t& BlitCounter() {
    static std::uint64_t count = 0;
    return count;
}
}  // namespace

std::uint64_t Graphics::blitCount() {
    return BlitCounter();
}

bool Graphics::Blit(const Texture2D* source, Texture2D* destination, const Material* material,
                    int pass) {
    if (!HasPixels(source) || !HasPixels(destination)) {
        Log::Error("Graphics.Blit: a source and a destination with pixels are needed");
        return false;
    }
    ++BlitCounter();
    const int w = destination->width, h = destination->height;
    std::vector<std::uint8_t> px = Sample(*source, w, h, material);
    GreyAndTint(px, material);
    if (IsShader(material, kBlur)) {
        const float radius = material->GetFloat("_blurSize");
        // The pass number selects a blur direction only. Sampling, grey and tint run whatever the
        // pass, and a blur with pass 2 adds no blurring.
        if (pass < 0 || pass == 0) BlurPass(px, w, h, radius, true);
        if (pass < 0 || pass == 1) BlurPass(px, w, h, radius, false);
    }
    destination->pixels = std::move(px);
    destination->Apply();
    return true;
}

std::shared_ptr<const Texture2D> Graphics::Filtered(const std::shared_ptr<const Texture2D>& texture,
                                                    const Material* material) {
    if (!texture || !Changes(material) || !HasPixels(texture.get())) return texture;
    auto& cache = Cache();
    std::erase_if(cache, [](const auto& entry) { return entry.second.texture.expired(); });
    CacheEntry& entry = cache[{texture.get(), material}];
    // The key is just an address, so the texture's identity is checked through the weak pointer
    // before the versions are compared.
    if (entry.result && entry.texture.lock() == texture &&
        entry.textureVersion == texture->version() &&
        entry.materialVersion == material->version()) {
        return entry.result;
    }
    auto copy = std::make_shared<Texture2D>(texture->name(), texture->width, texture->height,
                                            std::vector<std::uint8_t>(texture->pixels.size()));
    // The copy already has a full-sized buffer, which Blit requires of a destination.
    Blit(texture.get(), copy.get(), material, -1);
    entry = {texture, texture->version(), material->version(), copy};
    return copy;
}

Color Graphics::FilteredColor(Color c, const Material* m) {
    if (!m) return c;
    // Grey comes before "_Color", so that colour still shows on a grey graphic. "_TintColor" is
    // left out because GreyAndTint has already multiplied it into the texture.
    if (IsShader(m, kGrey)) c.r = c.g = c.b = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    if (m->HasProperty("_Color")) {
        const Color k = m->color();
        c = {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
    }
    return c;
}

void Graphics::ClearCache() {
    Cache().clear();
}

}  // namespace engine
