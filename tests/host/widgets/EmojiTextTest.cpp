// Emoji text over a bundle of emoji images ("Assets/Res/Emoji/01.png" red, "02.png" blue) that
// bundle loading has loaded, with imgPath "Res/Emoji/{0}.png" from the settings source.

#include "host/widgets/EmojiText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "engine/render/Renderer.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/ui/RectTransformUtility.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/widgets/WidgetFixture.h"

namespace {

using host::EmojiText;
using host::ResourceMgr;

// Each colour uses a different single channel, so a drawn pixel tells which of the two images it
// came from.
constexpr engine::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

// A 16 x 16 image of one colour as PNG file bytes, held in a string because that is how the bundle
// writer is given its contents.
std::string Png(engine::Color color) {
    auto texture = engine::Texture2D::Create(16, 16);
    texture->SetPixels(std::vector<engine::Color>(16 * 16, color));
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    return std::string(png.begin(), png.end());
}

// Prepares real emoji images for the tests: SetUp writes a bundle, loads it through ResourceMgr
// and then supplies the settings. Both ResourceMgr and EmojiText keep state shared by the whole
// process, so it is reset before and after each test.
class EmojiTextTest : public testing_support::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        testing_support::HostSandbox::SettleTimeZone();
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        // Drops bundles loaded earlier, so this test reads the file written below.
        ResourceMgr::Dispose();
        const std::string file = dir_.str() + "emoji.abc";
        engine::BundleWriter writer;
        writer.Add("Assets/Res/Emoji/01.png", Png(kRed));
        writer.Add("Assets/Res/Emoji/02.png", Png(kBlue));
        ASSERT_TRUE(writer.WriteFile(file));
        // Every requested name leads to the same file. The lambda keeps its own copy of the path
        // because it is called after SetUp has returned.
        ResourceMgr::SetFilePathSource([file](const std::string&) { return file; });
        auto load = engine::RoutineScheduler::Start(0, ResourceMgr::Instance().LoadBundle("emoji"));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Loading is a routine that advances with the frames, so frames are run here until it
        // ends. The five-second limit turns a load that hangs into a failed assertion below
        // instead of an endless loop.
        while (load.IsRunning() && std::chrono::steady_clock::now() < limit) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ResourceMgr::Instance().IsLoaded("emoji"));
        // Settings already read by an earlier test would otherwise stay in use, so the shared
        // state is cleared before the new source is set.
        EmojiText::ResetShared();
        Settings({{"imgPath", "Res/Emoji/{0}.png"}, {"abPath", "res/emoji.ab"}});
        // Tests that count log lines should see just their own, not those of the bundle load.
        log_.Clear();
    }
    void TearDown() override {
        // The source and the image pool are static and would outlive this test, so they are
        // cleared before the base fixture is torn down.
        EmojiText::SetSettingsSource({});
        EmojiText::ResetShared();
        ResourceMgr::Dispose();
        ResourceMgr::SetFilePathSource({});
        WidgetFixture::TearDown();
    }
    void Settings(std::map<std::string, std::string> values) {
        // The map is copied into the lambda, since the source is used long after this call. A
        // field that is not in the map answers an empty string, which stands for a setting that
        // does not exist yet.
        EmojiText::SetSettingsSource([values](std::string_view field) {
            auto it = values.find(std::string(field));
            return it == values.end() ? std::string() : it->second;
        });
    }
    EmojiText* Emoji(const std::string& name = "emoji", engine::Vector2 size = {360, 100},
                     engine::Vector2 centre = {0, 0}) {
        auto* text = Child(canvas_, centre, size, name)->AddComponent<EmojiText>();
        // The expected numbers in the tests rest on this size: with Width=2 a placeholder is 20 x
        // 2 = 40 units wide and high.
        text->SetFontSize(20);
        return text;
    }
    // One frame as the engine runs it: Update, then the mesh build of the draw pass.
    void Frame(std::initializer_list<EmojiText*> texts) {
        Step();
        for (EmojiText* t : texts)
            t->GetMesh();
    }
    // The shown images of a text: their sprite names.
    static std::vector<std::string> Shown(EmojiText* text) {
        std::vector<std::string> names;
        for (const auto& image : *text->_showImageList) {
            const auto& sprite = image->Image->sprite();
            // An image without a sprite is still listed, so it shows up as a wrong name or count
            // instead of going unnoticed.
            names.push_back(sprite ? sprite->name() : "(none)");
        }
        return names;
    }
};

// A code is a slash and three digits: 1, then the two digits of the image name, so /101 is
// "01.png". Anything else stays as typed. /201 is kept although image 01 exists, because its first
// digit is not 1; /199 is kept because there is no image 99. In "/1011" the fourth digit is
// ordinary text after the code.
TEST_F(EmojiTextTest, ParsingKeepsWhatIsNotAValidCode) {
    // This placeholder is 22 characters long. In "a/101b/102c" the first one starts at 1 and ends
    // at 22, "b" is at 23, and so the second key is 24.
    const std::string quad = "<quad Size=20 Width=2>";
    struct Case {
        std::string source;
        std::string shown;
        std::vector<int> keys;  // character index of each placeholder
    } cases[] = {
        {"no codes here", "no codes here", {}},
        {"type two /201 stays", "type two /201 stays", {}},
        {"missing /199 stays", "missing /199 stays", {}},
        {"/101/199 tail", quad + "/199 tail", {0}},
        {"a/101b/102c", "a" + quad + "b" + quad + "c", {1, 24}},
        {"你好/101", "你好" + quad, {2}},  // keys count characters, not bytes
        {"/1011", quad + "1", {0}},
        {"/10 /1x1 /", "/10 /1x1 /", {}},
    };
    EmojiText* text = Emoji();
    for (const Case& c : cases) {
        text->SetText(c.source);
        EXPECT_EQ(text->text(), c.shown) << c.source;
        // The source text stays available unchanged, while text() returns the version with
        // placeholders.
        EXPECT_EQ(text->getRealText(), c.source);
        std::vector<int> keys;
        for (const auto& [key, tag] : text->_tagDict) {
            keys.push_back(key);
            EXPECT_EQ(tag._startIndex, key);
            EXPECT_EQ(tag.Width, 40);
            EXPECT_EQ(tag.Height, 40);
        }
        EXPECT_EQ(keys, c.keys) << c.source;
    }
}

TEST_F(EmojiTextTest, SettingsAreReadUntilTheyExistAndABadFormatInvalidatesEveryCode) {
    EmojiText::ResetShared();
    Settings({});  // no "_C".Emoji yet
    EmojiText* text = Emoji();
    text->SetText("x/101");
    EXPECT_EQ(text->text(), "x/101");
    EXPECT_EQ(EmojiText::imgPath, "");

    Settings({{"imgPath", "Res/Emoji/{0}.png"}, {"abPath", "res/emoji.ab"}});
    // The source is the same as before, so setting an equal text must parse it again rather than
    // return early.
    text->SetText("x/101");  // read again now that they exist
    EXPECT_EQ(text->text(), "x<quad Size=20 Width=2>");
    EXPECT_EQ(EmojiText::abPath, "res/emoji.ab");

    EmojiText::ResetShared();
    // The brace is not closed, so no image path can be formed and the codes remain plain text.
    Settings({{"imgPath", "Res/Emoji/{0.png"}});
    text->SetText("x/101");
    text->SetText("y/102");
    EXPECT_EQ(text->text(), "y/102");
    int errors = 0;
    for (const auto& line : log_.Lines())
        errors += line.text.find("not a valid format text") != std::string::npos;
    EXPECT_EQ(errors, 1);
}

TEST_F(EmojiTextTest, ImagesSitOnTheirPlaceholdersAndFollowAFontSizeChange) {
    EmojiText* text = Emoji();
    text->SetText("ab/101cd/102");
    Frame({text});
    EXPECT_TRUE(Shown(text).empty());  // placed on the frame after the mesh build
    Frame({text});
    ASSERT_EQ(Shown(text), (std::vector<std::string>{"01", "02"}));
    const engine::TextLayout& layout = text->cachedTextGenerator();
    const engine::Rect rect = text->GetPixelAdjustedRect();
    for (const auto& [key, tag] : text->_tagDict) {
        EXPECT_TRUE(tag.Valid);
        // The layout has four vertices per character, so a character's first corner is at its
        // index times 4.
        const engine::UIVertex& corner = layout.verts[static_cast<std::size_t>(key) * 4];
        // Subtracting the rect's origin turns the vertex position into a distance from the rect's
        // corner.
        EXPECT_FLOAT_EQ(tag.StartPosition.x, corner.position.x - rect.x);
        EXPECT_FLOAT_EQ(tag.StartPosition.y, corner.position.y - rect.y - 12);  // (40-20)/2+2
    }
    const auto& first = (*text->_showImageList)[0];
    EXPECT_EQ(first->RectTrans->sizeDelta(), (engine::Vector2{40, 40}));
    EXPECT_EQ(first->Go->transform()->parent(), text->transform());
    // The placeholder quads draw no glyph.
    const engine::Mesh& mesh = text->GetMesh();
    // The first placeholder is at character 2, after "ab", so its vertices start at 8. Giving them
    // all one texture position keeps the quad from showing a glyph.
    EXPECT_EQ(mesh.uv[static_cast<std::size_t>(2) * 4], text->_zero);

    text->SetFontSize(30);
    // The change takes two frames: this one rebuilds the placeholders with Size=30, and the next
    // resizes the images to 30 x 2 = 60.
    Frame({text});  // re-parsed at the new size
    EXPECT_EQ(text->_tagDict.begin()->second.Size, 30);
    EXPECT_NE(text->text().find("<quad Size=30 Width=2>"), std::string::npos);
    Frame({text});
    ASSERT_EQ(Shown(text).size(), 2u);
    EXPECT_EQ((*text->_showImageList)[0]->RectTrans->sizeDelta(), (engine::Vector2{60, 60}));
}

TEST_F(EmojiTextTest, TwoTextsShareTheFreeImages) {
    // The nested names form the path under which the text looks for the parent of its hidden
    // images, so they have to match exactly.
    auto* pool = Child(canvas_, {0, 0}, {10, 10}, "Container");
    // The pool parent that hidden images go to.
    auto* sys = Child(pool, {0, 0}, {10, 10}, "sysContainer");
    auto* emojiPool = Child(sys, {0, 0}, {10, 10}, "EmojiTextPool");
    auto* holder = Child(emojiPool, {0, 0}, {10, 10}, "Image");
    EmojiText* a = Emoji("a", {360, 60}, {0, 100});
    EmojiText* b = Emoji("b", {360, 60}, {0, -100});
    a->SetText("/101/102");
    Frame({a, b});
    Frame({a, b});
    ASSERT_EQ(Shown(a).size(), 2u);
    // The pool lists images in use as well as free ones, so it holds 2 while both are shown.
    EXPECT_EQ(EmojiText::_imagePoolList.size(), 2u);

    a->SetText("plain");
    // The first frame builds the mesh without placeholders and the second hides the images that no
    // longer have one.
    Frame({a, b});
    Frame({a, b});
    EXPECT_TRUE(Shown(a).empty());
    for (const auto& image : EmojiText::_imagePoolList) {
        EXPECT_FALSE(image->Used);
        // Hidden images leave the text's own hierarchy, so they can be taken over by another text
        // and are not destroyed with the first one.
        EXPECT_EQ(image->Go->transform()->parent(), holder->transform());
        EXPECT_EQ(image->RectTrans->anchoredPosition(), host::CacheImage::HIDE_POSITION);
    }

    // The order is reversed, so a reused image must get a new sprite rather than keep the one it
    // had.
    b->SetText("/102/101");
    Frame({a, b});
    Frame({a, b});
    EXPECT_EQ(Shown(b), (std::vector<std::string>{"02", "01"}));
    EXPECT_EQ(EmojiText::_imagePoolList.size(), 2u);  // reused, none made

    // Images destroyed with their text leave the pool; the other text makes new ones.
    engine::Object::DestroyImmediate(b->gameObject());
    a->SetText("/101");
    Frame({a});
    Frame({a});
    EXPECT_EQ(Shown(a), (std::vector<std::string>{"01"}));
    EXPECT_EQ(EmojiText::_imagePoolList.size(), 1u);
}

TEST_F(EmojiTextTest, TypedCodesAndMarkupNeverBreakTheLayoutOrReachAMissingImage) {
    // Half-typed codes, placeholders typed by hand, markup cut in two by a code, bytes that are
    // not valid UTF-8, and a long run of slashes before a real code.
    const std::string texts[] = {
        "/",
        "////",
        "/1",
        "/10",
        "/1010101",
        "/101/",
        "<quad Size=20 Width=2>/101",
        "<quad/101>",
        "/101<quad",
        "<quad Size=20 /101 Width=2>",
        "\xff\xfe/101\xc3",
        "/199/299/101/999",
        std::string(300, '/') + "/102",
    };
    EmojiText* text = Emoji();
    // Without wrapping, the 300 slashes stay on one line, so the code after them is not pushed
    // down and cut off by the height.
    text->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    for (const std::string& typed : texts) {
        text->SetText(typed);
        Frame({text});
        Frame({text});
        int valid = 0;
        for (const auto& [key, tag] : text->_tagDict)
            valid += tag.Valid;
        const std::vector<std::string> shown = Shown(text);
        // Each valid placeholder must have one image and each invalid one none. The number itself
        // is left open, since typed markup can change how many there are.
        EXPECT_EQ(static_cast<int>(shown.size()), valid) << typed;
        for (const std::string& name : shown)
            EXPECT_TRUE(name == "01" || name == "02") << typed << ": " << name;
        EXPECT_EQ(text->getRealText(), typed);
    }
    // A placeholder on a line cut off by truncation shows no image.
    EmojiText* small = Emoji("small", {360, 24}, {0, 150});
    small->SetText("first line\n/101");
    Frame({small});
    Frame({small});
    EXPECT_TRUE(Shown(small).empty());
    EXPECT_FALSE(small->_tagDict.begin()->second.Valid);
}

// The emoji pixels of a drawn frame: a red image over the placeholder after "表情", blue after.
TEST_F(EmojiTextTest, ScreenshotShowsTheEmojiImagesFromTheBundle) {
    auto renderer = engine::Renderer::Create(400, 400);
    ASSERT_TRUE(renderer);
    EmojiText* text = Emoji("chat", {360, 80});
    text->SetText("表情/101和/102");
    // Render builds the mesh, and the images are placed by the following Step, so one frame is not
    // enough to see them.
    for (int i = 0; i < 3; ++i) {
        Step();
        renderer->Render();
    }
    ASSERT_EQ(Shown(text).size(), 2u);
    const engine::Color expected[] = {kRed, kBlue};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& image = (*text->_showImageList)[i];
        const engine::Rect screen =
            engine::RectTransformUtility::ScreenRect(*image->RectTrans.get(), nullptr);
        EXPECT_NEAR(screen.width, 40, 0.5f);
        // The centre is sampled because the edges can be blended with what lies behind them.
        const engine::Color c = renderer->GetPixel(static_cast<int>(screen.x + screen.width / 2),
                                                   static_cast<int>(screen.y + screen.height / 2));
        EXPECT_NEAR(c.r, expected[i].r, 0.05f) << i;
        EXPECT_NEAR(c.g, expected[i].g, 0.05f) << i;
        EXPECT_NEAR(c.b, expected[i].b, 0.05f) << i;
    }
    // The text itself is drawn beside them: some ink left of the first emoji.
    const engine::Rect first =
        engine::RectTransformUtility::ScreenRect(*(*text->_showImageList)[0]->RectTrans, nullptr);
    int ink = 0;
    // Two characters at size 20 take up about 40 pixels, so the strip of that width left of the
    // first image covers them.
    for (int x = static_cast<int>(first.x) - 40; x < static_cast<int>(first.x); ++x)
        for (int y = static_cast<int>(first.y); y < static_cast<int>(first.y + first.height); ++y) {
            const engine::Color c = renderer->GetPixel(x, y);
            // Counts bright pixels: the three channels must add up to more than 1.5, half of
            // white's 3.
            ink += c.r + c.g + c.b > 1.5f;
        }
    EXPECT_GT(ink, 10);
}

}  // namespace
