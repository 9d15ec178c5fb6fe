// LetterSpace and TextUnderLine on texts of a 400 x 400 overlay canvas.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "host/widgets/LetterSpace.h"
#include "host/widgets/TextUnderLine.h"
#include "host/widgets/WidgetFixture.h"

namespace {

using engine::TextAnchor;
using host::LetterSpace;
using host::TextUnderLine;

// Texts hang below the canvas_ that SetUp makes for each test, and each effect is added to the
// text's own object. The tests that build texts in a loop destroy each one before the next.
class TextEffectsTest : public testing_support::WidgetFixture {
protected:
    // The expected numbers rest on the font size of 20: an underline is 20 wide per character, so
    // two characters give 40 and three give 60.
    engine::Text* MakeText(const std::string& content, TextAnchor anchor,
                           engine::Vector2 size = {300, 100}) {
        auto* text = Child(canvas_, {0, 0}, size, "text")->AddComponent<engine::Text>();
        text->SetFontSize(20);
        text->SetAlignment(anchor);
        text->SetText(content);
        return text;
    }
    // The x of the first vertex of each character's quad (6 vertices per quad).
    static std::vector<float> QuadX(const engine::Mesh& mesh) {
        std::vector<float> xs;
        const std::vector<engine::UIVertex> stream = mesh.GetVertexStream();
        // Testing i + 5 against the size skips an incomplete last quad and also holds for an empty
        // mesh, where size() - 5 would wrap around.
        for (std::size_t i = 0; i + 5 < stream.size(); i += 6)
            xs.push_back(stream[i].position.x);
        return xs;
    }
};

TEST_F(TextEffectsTest, LetterSpaceMovesLettersByTheirIndexLessTheLineShift) {
    struct Case {
        std::string text;
        TextAnchor anchor;
        float space;
        // At font size 20 a space of 10 sets neighbours 2 further apart and a space of 50 sets
        // them 10 apart. The line's whole growth is then taken back by alignment: "abc" grows by 2
        // x 2 = 4, so left shifts by 0, centre by -2 and right by -4.
        std::vector<float> offsets;  // per character quad, line breaks included
    } cases[] = {
        {"abc", TextAnchor::MiddleCenter, 10, {-2, 0, 2}},
        {"abc", TextAnchor::UpperLeft, 10, {0, 2, 4}},
        {"abc", TextAnchor::LowerRight, 10, {-4, -2, 0}},
        {"abc", TextAnchor::MiddleCenter, 0, {0, 0, 0}},
        // Two lines: the break counts as a character and each line restarts at 0.
        {"ab\ncde", TextAnchor::UpperLeft, 50, {0, 10, 0, 0, 10, 20}},
        {"ab\ncde", TextAnchor::UpperCenter, 50, {-5, 5, 0, -10, 0, 10}},
    };
    for (const Case& c : cases) {
        engine::Text* text = MakeText(c.text, c.anchor);
        // Taken before the effect is added, so that the comparison holds the shifts alone and not
        // the font's own advances.
        const std::vector<float> before = QuadX(text->GetMesh());
        auto* space = text->gameObject()->AddComponent<LetterSpace>();
        space->SetSpace(c.space);
        const std::vector<float> after = QuadX(text->GetMesh());
        // The loop below indexes offsets by quad, so a differing count has to end the test here. A
        // line break has a quad too: "ab\ncde" gives six.
        ASSERT_EQ(after.size(), c.offsets.size()) << c.text;
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR(after[i] - before[i], c.offsets[i], 1e-3f) << c.text << " quad " << i;
        engine::Object::DestroyImmediate(text->gameObject());
    }
}

TEST_F(TextEffectsTest, LetterSpaceWithoutATextWarnsAndLeavesTheMesh) {
    auto* image = Child(canvas_, {0, 0}, {50, 50})->AddComponent<engine::Image>();
    const std::vector<float> before = QuadX(image->GetMesh());
    // An Image has a mesh but no characters to space, so the effect must hand its vertices back
    // unchanged.
    image->gameObject()->AddComponent<LetterSpace>()->SetSpace(30);
    EXPECT_EQ(QuadX(image->GetMesh()), before);
    EXPECT_TRUE(log_.Contains("LetterSpace Missing Text Componet"));
}

TEST_F(TextEffectsTest, UnderlinesFollowTheTextAndAreRebuiltWhenItsCharactersChange) {
    engine::Text* text = MakeText("12", TextAnchor::UpperLeft);
    // A child that is there before the first build, to show that the build clears the text's
    // existing children.
    Child(text->gameObject(), {0, 0}, {5, 5}, "other");
    auto* line = text->gameObject()->AddComponent<TextUnderLine>();
    Step();
    ASSERT_EQ(line->lines().size(), 1u);
    const engine::Image* first = line->lines()[0].get();
    EXPECT_EQ(first->name(), "underline0");
    EXPECT_EQ(first->sprite()->texture->width, 40);  // font size x characters
    EXPECT_EQ(first->sprite()->texture->height, 1);
    const engine::TextLayout& layout = text->cachedTextGenerator();
    const engine::UILineInfo& info = layout.lines[0];
    const engine::Vector3 at = first->transform()->localPosition();
    EXPECT_FLOAT_EQ(at.x, layout.characters[0].cursorPos.x);
    // y grows upwards, so taking the line height off the cursor's y leads to the bottom of the
    // line.
    EXPECT_FLOAT_EQ(at.y, layout.characters[0].cursorPos.y - info.height);  // Under
    Step();
    EXPECT_EQ(text->transform()->childCount(), 1);  // "other" destroyed with the first build

    text->SetText("123");
    // The underlines are brought up to date in a frame, so each change of the text is followed by
    // a step before the result is read.
    Step();
    ASSERT_EQ(line->lines().size(), 1u);
    EXPECT_EQ(line->lines()[0]->sprite()->texture->width, 60);
    text->SetText("abc");  // same count: kept
    const engine::Image* kept = line->lines()[0].get();
    Step();
    // The same address means that the image was left in place, not replaced by an equal one.
    EXPECT_EQ(line->lines()[0].get(), kept);

    text->SetText("ab\ncd");
    Step();
    // The break splits the text into two lines, and each gets an image of its own.
    EXPECT_EQ(line->lines().size(), 2u);
    text->SetText("");
    Step();
    EXPECT_TRUE(line->lines().empty());  // no line of width 0
}

TEST_F(TextEffectsTest, UnderlinePlacesAndPivotsByAlignmentAndReactsToTouches) {
    struct Case {
        TextAnchor anchor;
        host::LinePosition position;
        engine::Vector2 pivot;
        // Top leaves the underline at the cursor's y, Middle lowers it by half a line height and
        // Under by a whole one.
        float drop;  // times the line height
    } cases[] = {
        {TextAnchor::MiddleCenter, host::LinePosition::Middle, {0.5f, 0.5f}, 0.5f},
        {TextAnchor::LowerRight, host::LinePosition::Top, {1, 0}, 0},
        {TextAnchor::UpperLeft, host::LinePosition::Under, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        engine::Text* text = MakeText("ab", c.anchor);
        auto* line = text->gameObject()->AddComponent<TextUnderLine>();
        // Set before the first step, so that the first build already uses it.
        line->PositionEnum = c.position;
        Step();
        ASSERT_EQ(line->lines().size(), 1u);
        engine::Image* image = line->lines()[0].get();
        auto* rect = static_cast<engine::RectTransform*>(image->transform());
        EXPECT_EQ(rect->pivot(), c.pivot);
        const engine::TextLayout& layout = text->cachedTextGenerator();
        const float x = layout.characters[0].cursorPos.x;
        // "ab" is 2 x 20 = 40 wide. A right pivot sits at the line's end, x + 40, a left pivot at
        // its start, x, and a centred one at 0, the middle of the text's rectangle.
        const float expectedX = c.pivot.x == 0.5f ? 0 : c.pivot.x == 1 ? x + 40 : x;
        EXPECT_FLOAT_EQ(image->transform()->localPosition().x, expectedX);
        EXPECT_FLOAT_EQ(image->transform()->localPosition().y,
                        layout.characters[0].cursorPos.y - c.drop * layout.lines[0].height);
        engine::Object::DestroyImmediate(text->gameObject());
    }

    engine::Text* link = MakeText("link", TextAnchor::UpperLeft);
    auto* line = link->gameObject()->AddComponent<TextUnderLine>();
    int clicks = 0;
    line->SetClickEvent([&] { ++clicks; });
    Step();
    // A default event is enough, because the handlers are called directly and not through the
    // event system.
    engine::PointerEventData event;
    line->OnPointerDown(event);  // SupportClick off: nothing
    line->OnPointerClick(event);
    EXPECT_EQ(line->lines()[0]->color().a, 1);
    EXPECT_EQ(clicks, 0);
    // Switched on after the build: the handlers look at it when a touch arrives, so no rebuild is
    // needed.
    line->SupportClick = true;
    line->OnPointerDown(event);
    // A press fades the underline to 0.7, and the release brings it back to 1.
    EXPECT_NEAR(line->lines()[0]->color().a, 0.7f, 1e-5f);
    line->OnPointerUp(event);
    line->OnPointerClick(event);
    EXPECT_NEAR(line->lines()[0]->color().a, 1, 1e-5f);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
