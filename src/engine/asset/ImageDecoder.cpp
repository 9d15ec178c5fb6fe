// PNG and JPG through stb_image (Debian's libstb ships it compiled).
#include <climits>
#include <cstdlib>

#include <stb/stb_image.h>

#include "engine/asset/AssetDecoder.h"

namespace engine {

Decoded<Texture2D> DecodeTexture(std::string name, std::string_view bytes) {
    if (bytes.empty()) return {nullptr, "empty image"};
    // stb_image takes the length as an int, so a larger size would be cut by the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return {nullptr, "image too large"};
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Checking the header first keeps a damaged size field from allocating gigabytes.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        const char* reason = stbi_failure_reason();
        return {nullptr, std::string("not a readable image: ") + (reason ? reason : "unknown")};
    }
    // Tested before any pixel is decoded, so an oversized picture costs no more than reading its
    // header.
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
        return {nullptr,
                "image size out of range: " + std::to_string(width) + "x" + std::to_string(height)};
    }
    // The final 4 asks for RGBA whatever the file holds; `channels` still reports the file's own
    // count and is not used for the size.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return {nullptr, std::string("damaged image: ") + (reason ? reason : "unknown")};
    }
    // Widened before multiplying, so the product is not formed in int. A 3x2 picture gives 24
    // bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // Copied because stb_image's buffer must go back through stbi_image_free, while the texture
    // owns a vector.
    std::vector<std::uint8_t> rgba(pixels, pixels + size);
    stbi_image_free(pixels);
    return {std::make_shared<const Texture2D>(std::move(name), width, height, std::move(rgba)), ""};
}

}  // namespace engine
