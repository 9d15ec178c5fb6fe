#pragma once
// The built-in shader stand-ins and texture copies through a material, on the CPU (RGBA8).
//
// What a material does to the texture it draws (the same for interface graphics and blits):
//   "Frame/UI/Grey"              luminance grey: r = g = b = 0.299 r + 0.587 g + 0.114 b
//                                (of the texture and of the vertex colour), alpha kept
//   "_TintColor" (any shader)    every channel multiplied by the tint colour
//   main texture offset/tiling   coordinates u' = u x tiling + offset, wrapped (repeat)
//   "Frame/Effect/GaussianBlur"  a separable Gaussian blur of radius "_blurSize" pixels
//                                (sigma = radius / 2, radius at most 64): pass 0 blurs along
//                                x, pass 1 along y; a blit with pass -1 runs both; drawing a
//                                graphic with it blurs its texture with both passes
// Other shaders (the default one included) draw the texture as it is.
//
// Failures are reported, not raised. NOT thread safe: main thread only.

#include <cstdint>
#include <memory>

#include "engine/asset/Asset.h"
#include "engine/base/Math.h"

namespace engine {

class Material;

class Graphics {
public:
    // Copies `source` into `destination` (scaled to its size, nearest pixel) through `pass` of
    // the material (all passes when pass < 0; no material: a plain copy), then marks the
    // destination changed. False, with an error in the log, for a missing texture or a
    // destination without pixels.
    static bool Blit(const Texture2D* source, Texture2D* destination,
                     const Material* material = nullptr, int pass = -1);

    // Blits that wrote a destination since the start (for the benchmarks and tests).
    static std::uint64_t blitCount();

    // The texture as the material draws it (see above): the texture itself when the material
    // changes nothing, else a copy, made again only when the texture or the material changed.
    static std::shared_ptr<const Texture2D> Filtered(
        const std::shared_ptr<const Texture2D>& texture, const Material* material);
    // The vertex colour as the material draws it (grey for "Frame/UI/Grey", times the
    // material's "_Color").
    static Color FilteredColor(Color color, const Material* material);

    // Drops the cached copies (tests).
    static void ClearCache();
};

}  // namespace engine
