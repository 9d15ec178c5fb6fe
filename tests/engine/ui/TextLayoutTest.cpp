// The text layout report: character entries (markup and breaks included) with the final entry,
// quads at the same index, lines, wrapping of mixed Chinese and Latin text, replacement
// characters for invalid UTF-8, the mesh that leaves the final quad out, and the graphics
// setters refusing non-finite values.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"

namespace {

using namespace engine;

TextGenerationSettings Settings(float width, float height = 400) {
    TextGenerationSettings s;
    s.fontSize = 20;
    s.rect = {0, -height, width, height};
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return s;
}

// The first character of every line, as text.
std::vector<std::string> LineStarts(const std::string& utf8, const TextLayout& layout) {
    std::vector<std::string> out;
    const std::vector<char32_t> chars = DecodeUtf8(utf8);
    for (const UILineInfo& line : layout.lines) {
        std::u32string one(1, line.startCharIdx < static_cast<int>(chars.size())
                                  ? chars[line.startCharIdx]
                                  : U'$');
        std::string s;
        for (char32_t c : one) {
            if (c < 0x80) {
                s += static_cast<char>(c);
            } else {
                s += static_cast<char>(0xE0 | (c >> 12));
                s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                s += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out.push_back(s);
    }
    return out;
}

float Width(const UIVertex* quad) {
    return quad[2].position.x - quad[0].position.x;
}

TEST(TextLayout, EntriesAndQuadsCoverEveryCharacterAndTheEnd) {
    struct Case {
        const char* text;
        int entries;  // characters + the final one
        int lines;
        std::vector<int> zeroWidth;  // indices of zero-width entries
    };
    const Case cases[] = {
        {"AB", 3, 1, {}},         {"A\nB", 4, 2, {1}},
        {"A\r\nB", 5, 2, {1, 2}}, {"中<quad Size=20 Width=2>文", 25, 1, {2, 3, 21, 22}},
        {"", 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout layout = GenerateText(c.text, Settings(400));
        ASSERT_EQ(layout.characterCount(), c.entries);
        ASSERT_EQ(layout.verts.size(), static_cast<std::size_t>(c.entries) * 4);
        EXPECT_EQ(static_cast<int>(layout.lines.size()), c.lines);
        for (int i : c.zeroWidth)
            EXPECT_EQ(layout.characters[i].charWidth, 0) << i;
        // The final entry sits at the end of the last line, after the last character.
        const UICharInfo& last = layout.characters.back();
        EXPECT_EQ(last.charWidth, 0);
        if (c.entries > 1) {
            const UICharInfo& before = layout.characters[c.entries - 2];
            EXPECT_NEAR(last.cursorPos.x, before.cursorPos.x + before.charWidth, 0.01f);
        }
    }
}

TEST(TextLayout, PlaceholderQuadIsAtItsTagsStartWithItsSize) {
    const std::string text = "AB<quad Size=30 Width=1.5>CD";
    const TextLayout layout = GenerateText(text, Settings(400));
    const UIVertex* quad = &layout.verts[2 * 4];
    EXPECT_NEAR(Width(quad), 45, 0.01f);
    EXPECT_NEAR(quad[1].position.y - quad[0].position.y, 30, 0.01f);
    EXPECT_EQ(quad[0].color.a, 0);  // draws nothing
    EXPECT_NEAR(layout.characters[2].charWidth, 45, 0.01f);
    // The tag's other characters are zero width, and "C" follows the box.
    for (int i = 3; i < 26; ++i)
        EXPECT_EQ(layout.characters[i].charWidth, 0) << i;
    EXPECT_NEAR(layout.characters[26].cursorPos.x, layout.characters[2].cursorPos.x + 45, 0.01f);
    // Without rich text the tag is plain text.
    TextGenerationSettings plain = Settings(2000);
    plain.richText = false;
    EXPECT_GT(GenerateText(text, plain).characters[3].charWidth, 0);
}

TEST(TextLayout, WrapsBetweenIdeographsAndAtSpaces) {
    const float em = GenerateText("中", Settings(400)).characters[0].charWidth;
    ASSERT_GT(em, 10);
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> starts;
    };
    const float abc = PreferredTextWidth("abc abc", Settings(400));
    const Case cases[] = {
        // Three ideographs fit a line; the fourth starts the next.
        {"中文排版测试", em * 3.5f, {"中", "版"}},
        // Latin words move whole to the next line; the space stays behind.
        {"abc abc abc", abc - 1, {"a", "a", "a"}},
        // Mixed: breaks between an ideograph and a Latin letter, and between ideographs.
        {"中文abc中文", em * 3.2f, {"中", "a", "文"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout layout = GenerateText(c.text, Settings(c.width));
        EXPECT_EQ(LineStarts(c.text, layout), c.starts);
        // No shown line is wider than the rectangle.
        EXPECT_LE(layout.extents.x, c.width + 0.01f);
    }
    // A word longer than the line breaks inside it, each line filled as far as it goes.
    const TextLayout word = GenerateText("abcdefghijklmnop", Settings(abc));
    EXPECT_GE(word.lines.size(), 2u);
    EXPECT_LE(word.extents.x, abc + 0.01f);
    EXPECT_GT(word.extents.x, abc * 0.8f);
}

TEST(TextLayout, AlignmentPlacesLinesInTheRectangle) {
    const struct {
        TextAnchor anchor;
        float left;  // expected left of the line, for a line of width w in a 300 x 100 box
        bool middle;
    } cases[] = {{TextAnchor::UpperLeft, 0, false},
                 {TextAnchor::MiddleCenter, 0.5f, true},
                 {TextAnchor::LowerRight, 1, false}};
    for (const auto& c : cases) {
        TextGenerationSettings s = Settings(300, 100);
        s.textAnchor = c.anchor;
        const TextLayout layout = GenerateText("Hi", s);
        const float w = layout.extents.x;
        EXPECT_NEAR(layout.characters[0].cursorPos.x, (300 - w) * c.left, 1.0f);
        ASSERT_EQ(layout.lines.size(), 1u);
        if (c.middle) {
            const float top = layout.lines[0].topY;
            EXPECT_NEAR(top, -50 + layout.lines[0].height / 2, 1.0f);
        }
    }
}

TEST(TextLayout, InvalidUtf8ShowsReplacementCharacters) {
    const std::vector<std::pair<std::string, std::u32string>> cases = {
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"\xE4\xB8", U"\uFFFD\uFFFD"},            // truncated sequence
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"中", U"中"},
    };
    for (const auto& [bytes, expected] : cases) {
        const std::vector<char32_t> chars = DecodeUtf8(bytes);
        EXPECT_EQ(std::u32string(chars.begin(), chars.end()), expected);
    }
    // Laid out, a replacement character has a glyph.
    EXPECT_GT(GenerateText("\xFF", Settings(400)).characters[0].charWidth, 0);
}

TEST(TextLayout, TruncationHidesLinesThatDoNotFit) {
    TextGenerationSettings s = Settings(400, 50);
    s.verticalOverflow = VerticalWrapMode::Truncate;
    const TextLayout layout = GenerateText("one\ntwo\nthree", s);
    ASSERT_EQ(layout.lines.size(), 2u);  // two lines of 20 fit 50
    EXPECT_EQ(layout.characterCountVisible, 8);
    EXPECT_EQ(layout.characterCount(), 14);
}

TEST(TextMesh, MeshLeavesTheFinalQuadOutAndModifiersSeeSixVerticesPerCharacter) {
    App app;
    GameObject* go = GameObject::CreateUi("label");
    go->EnsureRectTransform()->SetSizeDelta({300, 60});
    auto* text = go->AddComponent<Text>();
    text->SetText("a b");
    EXPECT_EQ(text->GetMesh().vertexCount(), 3 * 4);
    EXPECT_EQ(text->GetMesh().GetVertexStream().size(), 3u * 6);
    // A shadow doubles the stream, the copy first; the rebuild happens once per change.
    go->AddComponent<Shadow>();
    const auto builds = Graphic::meshBuildCount();
    const Mesh& shadowed = text->GetMesh();
    EXPECT_EQ(shadowed.vertexCount(), 2 * 3 * 6);
    text->GetMesh();
    EXPECT_EQ(Graphic::meshBuildCount(), builds + 1);
    const auto layouts = layoutCount();
    text->SetText("a b");  // unchanged: nothing to do
    text->GetMesh();
    EXPECT_EQ(layoutCount(), layouts);
}

}  // namespace

namespace {

using namespace engine;

TEST(GraphicSetters, NonFiniteValuesAreRefusedWithAWarning) {
    App app;
    GameObject* go = GameObject::CreateUi("g");
    auto* image = go->AddComponent<Image>();
    auto* shadow = go->AddComponent<Shadow>();
    GameObject* other = GameObject::CreateUi("t");
    auto* text = other->AddComponent<Text>();
    auto* raw = GameObject::CreateUi("r")->AddComponent<RawImage>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    image->SetColor({nan, 0, 0, 1});
    image->SetFillAmount(nan);
    shadow->SetEffectDistance({inf, 1});
    shadow->SetEffectColor({0, 0, 0, nan});
    text->SetLineSpacing(inf);
    raw->SetUvRect({0, 0, nan, 1});
    EXPECT_EQ(image->color(), Color::White());
    EXPECT_EQ(image->fillAmount(), 1);
    EXPECT_EQ(shadow->effectDistance(), (Vector2{1, -1}));
    EXPECT_EQ(shadow->effectColor().a, 0.5f);
    EXPECT_EQ(text->lineSpacing(), 1);
    EXPECT_EQ(raw->uvRect(), (Rect{0, 0, 1, 1}));
    int warnings = 0;
    for (const LogLine& line : log.Lines())
        warnings += line.severity == LogSeverity::Warning;
    EXPECT_EQ(warnings, 6);
}

}  // namespace
