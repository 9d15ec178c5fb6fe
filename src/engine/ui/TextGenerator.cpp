/*
 * Turns UTF-8 text into positioned quads in stages that share one index: DecodeUtf8 yields code
 * points, Measure gives each an entry and finds where lines start, and GenerateText picks the
 * lines that fit, places them and fills in the vertices. Texture coordinates come last, once the
 * glyphs are in the atlas. The preferred-size functions run the same layout with overflow switched
 * on and read its extents, so measuring and drawing share one set of line-breaking rules.
 */
#include "engine/ui/TextGenerator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace engine {
namespace {

// Raised by GenerateText, so measuring a preferred size counts as a layout too.
std::uint64_t layouts = 0;

// Glyph and Quad are the visible kinds, which can push a line over its width; Space and ZeroWidth
// never start a wrap, and Break ends the line.
enum class Kind { Glyph, Space, Break, ZeroWidth, Quad };

// One per code point, at the same index as in the decoded text. The quad fields are set for
// Kind::Quad alone.
struct Entry {
    char32_t c = 0;
    Kind kind = Kind::Glyph;
    float advance = 0;  // units
    float quadSize = 0, quadWidth = 0;
};

// Broader than ideographs proper: the ranges also take in kana, CJK punctuation, Hangul syllables
// and fullwidth forms, so lines may break beside those as well.
bool IsIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0;
}

// Reads "<quad ...>" at `at`; returns the index after '>' or 0 when it is not such a tag.
std::size_t ParseQuad(const std::vector<char32_t>& text, std::size_t at, float fontSize,
                      float& size, float& width) {
    static const char32_t kOpen[] = U"<quad";
    for (std::size_t k = 0; k < 5; ++k) {
        if (at + k >= text.size() || text[at + k] != kOpen[k]) return 0;
    }
    std::size_t end = at + 5;
    // The tag has to close before another '<' or a line end; otherwise its characters are laid out
    // as plain text.
    while (end < text.size() && text[end] != '>' && text[end] != '<' && text[end] != '\n')
        ++end;
    if (end >= text.size() || text[end] != '>') return 0;
    // Accepts "<quad>" but turns down longer words such as "<quadrant>".
    if (end > at + 5 && !IsSpace(text[at + 5])) return 0;
    std::string attributes;
    // Non-ASCII characters become '?' so the attributes can be searched and parsed as bytes.
    for (std::size_t k = at + 5; k < end; ++k)
        attributes.push_back(text[k] < 128 ? static_cast<char>(text[k]) : '?');
    size = fontSize;
    width = 1;
    // Leaves the default in place when the key is absent or its number is malformed, negative or
    // not finite. Parsing stops at the first character that is not part of the number, so a
    // closing quote does no harm: Size="20" reads as 20.
    auto read = [&](std::string_view key, float& out) {
        const std::size_t pos = attributes.find(key);
        if (pos == std::string::npos) return;
        const char* first = attributes.data() + pos + key.size();
        const char* last = attributes.data() + attributes.size();
        if (first < last && (*first == '"' || *first == '\'')) ++first;
        float value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && std::isfinite(value) && value >= 0) out = value;
    };
    read("Size=", size);
    read("Width=", width);
    // At least 6, so a match is never mistaken for the 0 that means no tag.
    return end + 1;
}

struct Built {
    std::vector<Entry> entries;
    std::vector<int> lineStarts;  // entry index of each line's first character
};

// Sums the advances of entries [from, to). With advances of 8, "ab " measures 16 and not 24; a
// line of spaces alone measures 0.
float LineWidth(const std::vector<Entry>& entries, int from, int to) {
    // Trailing spaces do not count for alignment.
    while (to > from &&
           (entries[to - 1].kind == Kind::Space || entries[to - 1].kind == Kind::Break ||
            entries[to - 1].kind == Kind::ZeroWidth))
        --to;
    float w = 0;
    for (int i = from; i < to; ++i)
        w += entries[i].advance;
    return w;
}

// Works in two passes: the first gives each code point its kind and advance, the second walks the
// advances to find line starts. lineStarts always holds at least the 0 of the first line, even for
// empty text.
Built Measure(const std::vector<char32_t>& text, const TextGenerationSettings& s, FontFace* face,
              bool wrap) {
    Built b;
    const float ppu = s.pixelsPerUnit;
    b.entries.resize(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Entry& e = b.entries[i];
        e.c = text[i];
        float qs = 0, qw = 0;
        if (s.richText && text[i] == '<') {
            if (const std::size_t after =
                    ParseQuad(text, i, static_cast<float>(s.fontSize), qs, qw)) {
                e.kind = Kind::Quad;
                e.quadSize = qs;
                e.quadWidth = qw;
                // With Size=20 and Width=1.5 the box advances 30 units.
                e.advance = qs * qw;
                for (std::size_t k = i + 1; k < after; ++k) {
                    b.entries[k].c = text[k];
                    b.entries[k].kind = Kind::ZeroWidth;
                }
                i = after;
                continue;
            }
        }
        if (text[i] == '\n') {
            e.kind = Kind::Break;
        } else if (text[i] == '\r') {
            // "\r\n" breaks once, at the "\n"; a lone "\r" breaks by itself.
            e.kind = (i + 1 < text.size() && text[i + 1] == '\n') ? Kind::ZeroWidth : Kind::Break;
        } else {
            e.kind = IsSpace(text[i]) ? Kind::Space : Kind::Glyph;
            const char32_t shown = text[i] == '\t' ? U' ' : text[i];
            // Metrics are in pixels at the rasterised size; dividing by the scale gives units.
            // Without a face the text takes no width.
            e.advance = face ? face->Metrics(shown).advance / ppu : 0;
            // A tab is measured as a space and counts four times, wherever it stands on the line.
            if (text[i] == '\t') e.advance *= 4;
        }
        ++i;
    }

    const float maxWidth = s.rect.width;
    b.lineStarts.push_back(0);
    float x = 0;
    int lineStart = 0;
    int lastBreak = -1;  // a line may start at this entry
    for (int i = 0; i < static_cast<int>(b.entries.size()); ++i) {
        const Entry& e = b.entries[i];
        if (e.kind == Kind::Break) {
            // A final "\n" therefore opens an empty last line that starts one past the last entry:
            // "a\n" gives starts 0 and 2.
            lineStart = i + 1;
            b.lineStarts.push_back(lineStart);
            x = 0;
            lastBreak = -1;
            continue;
        }
        const bool visible = e.kind == Kind::Glyph || e.kind == Kind::Quad;
        // The test i > lineStart keeps at least one entry on each line, however narrow the
        // rectangle. The 0.001 absorbs float rounding, so a line that fits exactly is not wrapped.
        // Spaces are not visible and may run past the edge.
        if (wrap && visible && i > lineStart && x + e.advance > maxWidth + 0.001f) {
            // Falls back to breaking before this character when the line offers no earlier place.
            // With advances of 10 and a width of 40, "aa bb" overflows at entry 4; lastBreak is 3,
            // so the second line starts at the first "b".
            int start = lastBreak > lineStart ? lastBreak : i;
            lineStart = start;
            b.lineStarts.push_back(lineStart);
            x = 0;
            // Entries after the break move down with the new line, so their width has to be
            // counted again; in the example above x becomes 10 before the second "b" is added.
            for (int k = lineStart; k < i; ++k)
                x += b.entries[k].advance;
            lastBreak = -1;
        }
        x += e.advance;
        // Break opportunities for the next character: after a space; between ideographs.
        if (e.kind == Kind::Space) {
            lastBreak = i + 1;
        } else if (i + 1 < static_cast<int>(b.entries.size())) {
            const Entry& next = b.entries[i + 1];
            // A following space is left out so that it hangs at the end of this line and does not
            // open the next one.
            if (visible && (IsIdeograph(e.c) || IsIdeograph(next.c)) && next.kind != Kind::Space)
                lastBreak = i + 1;
        }
    }
    return b;
}

// The base height, raised to the tallest quad on the line. GenerateText calls it with two bases:
// the face's height to advance lines, and the em size to test whether a line fits.
float LineHeight(const Built& b, int line, float base) {
    const int from = b.lineStarts[line];
    const int to = line + 1 < static_cast<int>(b.lineStarts.size())
                       ? b.lineStarts[line + 1]
                       : static_cast<int>(b.entries.size());
    float h = base;
    for (int i = from; i < to; ++i)
        if (b.entries[i].kind == Kind::Quad) h = std::max(h, b.entries[i].quadSize);
    return h;
}

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    // A code point takes at least one byte, so this is enough room for the whole result.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        int length = 0;
        // min is the smallest code point that needs this many bytes; anything below it is an
        // overlong form. For E2 82 AC, cp runs 0x2, 0x82, 0x20AC, which is above 0x800 and valid.
        char32_t cp = 0, min = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, min = 0x10000;
        }
        // A length of 0 means a stray continuation byte or an impossible lead byte. The bound is
        // checked before the loop reads ahead, so a sequence cut off by the end of the text is not
        // read past it.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Moves on by one byte only, so decoding resumes at the very next byte: C0 80 gives
            // two replacements, and a valid character after a broken lead byte survives.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::uint64_t layoutCount() {
    return layouts;
}

TextLayout GenerateText(std::string_view utf8, const TextGenerationSettings& input) {
    ++layouts;
    TextGenerationSettings s = input;
    // Written as a negated comparison so that NaN is caught too; the scale is a divisor from here
    // on.
    if (!(s.pixelsPerUnit > 0) || !std::isfinite(s.pixelsPerUnit)) s.pixelsPerUnit = 1;
    if (!(s.lineSpacing >= 0) || !std::isfinite(s.lineSpacing)) s.lineSpacing = 1;
    s.fontSize = std::clamp(s.fontSize, 1, 500);
    const float ppu = s.pixelsPerUnit;

    TextLayout out;
    out.pixelsPerUnit = ppu;
    out.text = DecodeUtf8(utf8);
    // The face is requested in whole pixels: size 14 at scale 1.5 asks for 21. Without a face, the
    // font size stands in for height and ascent below, and no glyphs are placed.
    out.face = FontFace::Get(s.font, static_cast<int>(std::lround(s.fontSize * ppu)), s.fontStyle);
    FontFace* face = out.face.get();
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    Built b = Measure(out.text, s, face, wrap);

    const float faceHeight = face ? face->height() / ppu : static_cast<float>(s.fontSize);
    const float ascent = face ? face->ascent() / ppu : static_cast<float>(s.fontSize);
    const float baseLine = faceHeight * s.lineSpacing;
    const int lineCount = static_cast<int>(b.lineStarts.size());

    // Lines shown: with truncation, those that fit the height entirely.
    std::vector<float> heights(lineCount);
    float total = 0;
    int shown = 0;
    // Stops at the first line that does not fit; later, lower lines are not tried. With a face
    // height of 16, an em of 14 and a rectangle 30 high, the second line passes (16 + 14) and the
    // third does not (32 + 14). total then is 32, a little more than the rectangle.
    for (int l = 0; l < lineCount; ++l) {
        heights[l] = LineHeight(b, l, baseLine);
        // A line fits when its em box does (the face's full height, accents and descenders
        // included, may reach a little beyond the rectangle).
        const float em = LineHeight(b, l, static_cast<float>(s.fontSize) * s.lineSpacing);
        if (s.verticalOverflow == VerticalWrapMode::Truncate && total + em > s.rect.height + 0.5f)
            break;
        total += heights[l];
        shown = l + 1;
    }

    const int anchor = static_cast<int>(s.textAnchor);
    // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, so
    // column 2 and row 1.
    const int column = anchor % 3, row = anchor / 3;
    const Rect& r = s.rect;
    // y points up, so this is the rectangle's upper edge. For y = 0, height 100 and 40 units of
    // lines, top is 100, 70 or 40 for the upper, middle and lower rows.
    float top = r.y + r.height;
    if (row == 1) top = r.y + r.height - (r.height - total) / 2;
    if (row == 2) top = r.y + total;

    // Whole-pixel origin: the alignment's reference point moved onto the pixel grid.
    const float refX = column == 0 ? r.x : (column == 1 ? r.x + r.width / 2 : r.x + r.width);
    // At scale 2, a reference x of 5.2 lies at pixel 10.4 and is moved to 10, an offset of -0.2
    // units. One offset serves the whole text, so the spacing between characters is unchanged.
    out.alignmentOffset = {(std::round(refX * ppu) - refX * ppu) / ppu,
                           (std::round(top * ppu) - top * ppu) / ppu};
    const Vector2 off = out.alignmentOffset;

    const int n = static_cast<int>(b.entries.size());
    out.characters.resize(n + 1);
    out.verts.resize(static_cast<std::size_t>(n + 1) * 4);
    // Glyphs whose texture coordinates are filled in after the loop. The pointers are held across
    // later Glyph calls, so they must stay valid while more glyphs are added.
    std::vector<std::pair<int, const AtlasGlyph*>> placed;
    // Gives an entry a transparent quad with no area, which keeps four vertices per entry even
    // where nothing is drawn.
    auto point = [&](int index, Vector2 p) {
        for (int k = 0; k < 4; ++k)
            out.verts[index * 4 + k] = {{p.x, p.y, 0}, Color::Clear(), {0, 0}};
    };

    // Where hidden characters and the final entry go: the end of the last shown line, or this
    // corner when no line is shown.
    Vector2 end{r.x + off.x, top + off.y};
    float lineTop = top;
    float widest = 0;
    for (int l = 0; l < lineCount; ++l) {
        const int from = b.lineStarts[l];
        const int to = l + 1 < lineCount ? b.lineStarts[l + 1] : n;
        if (l >= shown) {
            for (int i = from; i < to; ++i) {
                out.characters[i] = {end, 0};
                point(i, end);
            }
            continue;
        }
        // Trailing spaces are left out of the width, yet they still get entries and advance the
        // cursor past the aligned edge.
        const float width = LineWidth(b.entries, from, to);
        widest = std::max(widest, width);
        float x = r.x;
        if (column == 1) x = r.x + (r.width - width) / 2;
        if (column == 2) x = r.x + r.width - width;
        out.lines.push_back({from, heights[l], lineTop + off.y});
        const float baseline = lineTop - ascent;
        for (int i = from; i < to; ++i) {
            const Entry& e = b.entries[i];
            const Vector2 cursor{x + off.x, lineTop + off.y};
            out.characters[i] = {cursor, e.advance};
            // Counts every entry of a shown line, spaces, breaks and markup included, not just
            // those that draw.
            ++out.characterCountVisible;
            // The default for every entry; quads and glyphs with a bitmap overwrite it below.
            point(i, cursor);
            if (e.kind == Kind::Quad) {
                const float left = x + off.x, bottom = baseline + off.y;
                const float right = left + e.advance, qtop = bottom + e.quadSize;
                out.verts[i * 4 + 0] = {{left, bottom, 0}, Color::Clear(), {0, 0}};
                out.verts[i * 4 + 1] = {{left, qtop, 0}, Color::Clear(), {0, 0}};
                out.verts[i * 4 + 2] = {{right, qtop, 0}, Color::Clear(), {0, 0}};
                out.verts[i * 4 + 3] = {{right, bottom, 0}, Color::Clear(), {0, 0}};
            } else if (e.kind == Kind::Glyph && face) {
                if (const AtlasGlyph* g = face->Glyph(e.c)) {
                    const float left = x + off.x + g->offsetX / ppu;
                    const float gtop = baseline + ascent + off.y;
                    const float right = left + g->width / ppu;
                    const float bottom = gtop - g->height / ppu;
                    out.verts[i * 4 + 0] = {{left, bottom, 0}, s.color, {0, 0}};
                    out.verts[i * 4 + 1] = {{left, gtop, 0}, s.color, {0, 0}};
                    out.verts[i * 4 + 2] = {{right, gtop, 0}, s.color, {0, 0}};
                    out.verts[i * 4 + 3] = {{right, bottom, 0}, s.color, {0, 0}};
                    placed.emplace_back(i, g);
                }
            }
            x += e.advance;
        }
        end = {x + off.x, lineTop + off.y};
        // The height already includes the line spacing and any tall quad, so the next line starts
        // clear of it.
        lineTop -= heights[l];
    }
    out.characters[n] = {end, 0};
    // Makes the report one entry longer than the text, so even empty text has a cursor position.
    point(n, end);
    out.extents = {widest, total};
    // Rasterising may have grown the atlas: coordinates refer to the atlas as it is now.
    out.atlas = face ? face->atlas() : nullptr;
    out.atlasGeneration = face ? face->atlasGeneration() : 0;
    if (out.atlas) {
        const float W = static_cast<float>(out.atlas->width);
        const float H = static_cast<float>(out.atlas->height);
        for (const auto& [i, g] : placed) {
            const float u0 = g->x / W, u1 = (g->x + g->width) / W;
            // Atlas rows count down from the top while v runs up, hence the 1 minus. In an atlas
            // 128 high, a glyph at y = 32 that is 16 high gets v1 = 0.75 and v0 = 0.625.
            const float v1 = 1 - g->y / H, v0 = 1 - (g->y + g->height) / H;
            out.verts[i * 4 + 0].uv0 = {u0, v0};
            out.verts[i * 4 + 1].uv0 = {u0, v1};
            out.verts[i * 4 + 2].uv0 = {u1, v1};
            out.verts[i * 4 + 3].uv0 = {u1, v0};
        }
    }
    return out;
}

float PreferredTextWidth(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    // With no wrapping, only line breaks in the text split it, so the result is its widest line.
    // Vertical overflow is needed too, or lines cut by the rectangle's height would not be
    // measured.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return GenerateText(text, s).extents.x;
}

float PreferredTextHeight(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    // Horizontal mode stays as the caller set it, so the height follows wrapping only when
    // wrapping is on.
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return GenerateText(text, s).extents.y;
}

}  // namespace engine
