#pragma once
// The text layout: lines, wrapping, alignment and one quad per character, in the text's local
// units (y up, relative to the rectangle's pivot like every interface mesh).
//
// Characters are Unicode code points of the UTF-8 text; every byte of an invalid sequence is
// one U+FFFD replacement character. The report holds:
//   characters  one entry per character of the text, markup and line breaks included (they
//               are zero width), plus one final entry for the end of the text; each has the
//               cursor position (left edge, top of its line) and its advance;
//   verts       four vertices per character entry, at the same index (bottom-left, top-left,
//               top-right, bottom-right): the glyph's bitmap with texture coordinates in the
//               face's atlas; zero-width and hidden entries are collapsed to a point;
//   lines       the shown lines: first character, height, top;
//   the pixel-alignment offset (added to every vertex so the text's origin sits on a whole
//   pixel) and the pixels per unit the glyphs were rasterised at.
// Markup (with rich text on): "<quad Size=S Width=W>" is a box S units high and S x W wide
// that sits on the baseline and draws nothing (its quad is transparent); the entries of the
// tag's characters are zero width and the box is the quad of the tag's first character ("<").
// Other tags are shown as text.
// Breaks: "\n", and "\r\n" (the "\r" is a zero-width entry); a lone "\r" breaks too. With
// wrapping on, a line breaks at a space (which stays at the end of the line) or between two
// characters of which one is an ideograph, or, in a word longer than the line, before the
// character that does not fit. With vertical truncation, lines whose em box (font size x line
// spacing) does not fit the rectangle's height below the lines before them are not shown: their
// characters keep their entries, collapsed, and are not visible.
//
// Main thread only (the glyph atlases are).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Font.h"
#include "engine/base/Math.h"
#include "engine/ui/Mesh.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct UICharInfo {
    Vector2 cursorPos;
    float charWidth = 0;
};

struct UILineInfo {
    int startCharIdx = 0;
    float height = 0;
    float topY = 0;
};

struct TextGenerationSettings {
    std::shared_ptr<const FontAsset> font;  // nullptr: the default face
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool richText = true;
    Color color = Color::White();
    Rect rect;                // the rectangle to lay out in, local units
    float pixelsPerUnit = 1;  // canvas scale: glyphs are rasterised at fontSize x this
};

struct TextLayout {
    std::vector<char32_t> text;  // the decoded characters (without the final entry)
    std::vector<UICharInfo> characters;
    std::vector<UIVertex> verts;
    std::vector<UILineInfo> lines;
    Vector2 alignmentOffset;
    float pixelsPerUnit = 1;
    int characterCountVisible = 0;
    // The widest shown line and the height of the shown lines, in units.
    Vector2 extents;
    // The face's atlas that the coordinates refer to, and its generation then.
    std::shared_ptr<Texture2D> atlas;
    std::uint64_t atlasGeneration = 0;
    std::shared_ptr<FontFace> face;

    int characterCount() const { return static_cast<int>(characters.size()); }
};

// Decodes UTF-8; every byte of an invalid or truncated sequence becomes U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text);

// Lays out the text (see above). Counted by layoutCount().
TextLayout GenerateText(std::string_view text, const TextGenerationSettings& settings);
// Layouts made since the start (for the benchmarks and tests).
std::uint64_t layoutCount();

// The size the text takes without wrapping (width) and with wrapping at the settings'
// rectangle width (height), in units.
float PreferredTextWidth(std::string_view text, const TextGenerationSettings& settings);
float PreferredTextHeight(std::string_view text, const TextGenerationSettings& settings);

}  // namespace engine
