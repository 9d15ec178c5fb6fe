#pragma once
// Fonts: faces of a font file at a pixel size and style, their metrics, and their glyphs
// rasterised (SDL2_ttf) into one atlas texture per face, size and style.
//
// The default face is the Simplified Chinese face of Noto Sans CJK (fonts-noto-cjk), picked
// from its collection by the family name "Noto Sans CJK SC", never by the face's index.
// GAMEHOST_DEFAULT_FONT names another file to search for that family.
//
// A glyph is rasterised once per face, size and style, on its first use, into the face's
// atlas (an RGBA texture: white, with the coverage in alpha). When the atlas is full it grows;
// its `atlasGeneration()` then changes, and whoever cached atlas coordinates must ask again.
// Coordinates: glyph bitmaps are as tall as the face (height()), with the baseline ascent()
// pixels below their top.
//
// Failures are reported, not raised: a font that cannot be opened gives nullptr (logged once
// per font). Thread safety: the FreeType calls are serialised by one lock, so DecodeFont may
// run on bundle workers; FontFace objects are used on the main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/asset/Asset.h"

namespace engine {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct GlyphMetrics {
    bool provided = false;  // the face has the character
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
};

// A glyph's bitmap in the atlas, in atlas pixels from its top-left corner; offsetX is where
// the bitmap starts relative to the pen position (negative for glyphs that reach left).
struct AtlasGlyph {
    int x = 0, y = 0, width = 0, height = 0;
    int offsetX = 0;
};

class FontFace {
public:
    // The face of `font` (nullptr: the default face) at `pixelSize` (clamped to 1..500) and
    // `style`; one object per combination. nullptr when the font cannot be opened.
    static std::shared_ptr<FontFace> Get(const std::shared_ptr<const FontAsset>& font,
                                         int pixelSize, FontStyle style);
    // Drops every cached face (tests, and the end of a run).
    static void ClearCache();
    // Glyph rasterisations since the start.
    static std::uint64_t rasterizations();
    // The file holding the default face, and that face's index in it; empty when not found.
    static const std::string& DefaultFontPath();

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int pixelSize() const { return pixelSize_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }  // negative
    int height() const { return height_; }
    int lineSkip() const { return lineSkip_; }

    GlyphMetrics Metrics(char32_t codepoint);
    // The glyph in the atlas, rasterised on first use; nullptr for a glyph that draws nothing
    // (a space, a missing glyph of an empty bitmap).
    const AtlasGlyph* Glyph(char32_t codepoint);
    const std::shared_ptr<Texture2D>& atlas() const { return atlas_; }
    std::uint64_t atlasGeneration() const { return generation_; }

private:
    struct Handle;
    FontFace(std::unique_ptr<Handle> handle, std::shared_ptr<const FontAsset> font, int size);
    bool Place(int width, int height, int& x, int& y);

    std::unique_ptr<Handle> handle_;
    std::shared_ptr<const FontAsset> font_;  // keeps the bytes alive for FreeType
    int pixelSize_;
    int ascent_ = 0, descent_ = 0, height_ = 0, lineSkip_ = 0;
    std::unordered_map<char32_t, GlyphMetrics> metrics_;
    std::unordered_map<char32_t, std::unique_ptr<AtlasGlyph>> glyphs_;
    std::shared_ptr<Texture2D> atlas_;
    std::uint64_t generation_ = 1;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

// The number of faces in font bytes (TTF, OTF, TTC); 0 with `error` when they are not a font
// SDL2_ttf can open. Safe from any thread.
int CountFontFaces(std::string_view bytes, std::string& error);

}  // namespace engine
