// Pixels of headless frames at known places: image kinds, masks, canvas groups and sorting,
// materials and text, on an overlay canvas of a 200 x 200 screen (canvas units are pixels,
// the canvas centre is (100, 100)).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "engine/app/App.h"
#include "engine/platform/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

bool Near(Color a, Color b, float tolerance = 0.02f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

std::string Show(Color c) {
    std::ostringstream out;
    out << '(' << c.r << ", " << c.g << ", " << c.b << ')';
    return out.str();
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(200, 200);
        renderer = Renderer::Create(200, 200);
        ASSERT_TRUE(renderer);
        canvas = GameObject::CreateUi("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // A child rectangle of `size` centred at `centre` (relative to the parent's centre).
    static GameObject* Child(GameObject* parent, Vector2 centre, Vector2 size,
                             const std::string& name = "child") {
        GameObject* go = GameObject::CreateUi(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rect = go->EnsureRectTransform();
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(centre);
        return go;
    }
    static Image* Colored(GameObject* parent, Vector2 centre, Vector2 size, Color color) {
        auto* image = Child(parent, centre, size)->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    void Draw() {
        app.Step(1, 1.0f / 60);
        renderer->Render();
    }
    Color At(int x, int y) const { return renderer->GetPixel(x, y); }
    // Pixels with ink (not black) in the screen rectangle [x0, x1) x [y0, y1).
    int Ink(int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Color c = At(x, y);
                if (c.r + c.g + c.b > 0.3f) ++count;
            }
        return count;
    }

    App app;
    std::unique_ptr<Renderer> renderer;
    GameObject* canvas = nullptr;
};

TEST_F(Render, FilledBarAtHalfDrawsItsLeftHalf) {
    Image* bar = Colored(canvas, {0, 0}, {100, 20}, kRed);
    bar->SetType(Image::Type::Filled);
    bar->SetFillMethod(Image::FillMethod::Horizontal);
    bar->SetFillAmount(0.5f);
    Draw();
    // The bar covers x 50..150, y 90..110.
    EXPECT_TRUE(Near(At(60, 100), kRed)) << Show(At(60, 100));
    EXPECT_TRUE(Near(At(95, 100), kRed)) << Show(At(95, 100));
    EXPECT_TRUE(Near(At(105, 100), Color::Black())) << Show(At(105, 100));
    EXPECT_TRUE(Near(At(140, 100), Color::Black())) << Show(At(140, 100));
}

TEST_F(Render, RadialFillsCoverTheirShare) {
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        Vector2 inked, empty;  // offsets from the image centre
    };
    const Case cases[] = {
        // Radial 360 from the bottom, clockwise: a quarter covers the bottom-left quadrant.
        {Image::FillMethod::Radial360, 0, true, 0.25f, {-20, -20}, {20, 20}},
        {Image::FillMethod::Radial360, 0, false, 0.25f, {20, -20}, {-20, -20}},
        // Radial 180 from the bottom edge, clockwise: the left half first.
        {Image::FillMethod::Radial180, 0, true, 0.5f, {-20, 20}, {20, 20}},
        // Radial 90 from the bottom-left corner, clockwise: from the left edge.
        {Image::FillMethod::Radial90, 0, true, 0.5f, {-35, 30}, {30, -35}},
        {Image::FillMethod::Vertical, 1, true, 0.5f, {0, 30}, {0, -30}},
    };
    Image* image = Colored(canvas, {0, 0}, {80, 80}, kGreen);
    image->SetType(Image::Type::Filled);
    for (const Case& c : cases) {
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
        Draw();
        const int method = static_cast<int>(c.method);
        EXPECT_TRUE(Near(At(100 + c.inked.x, 100 + c.inked.y), kGreen)) << "method " << method;
        EXPECT_TRUE(Near(At(100 + c.empty.x, 100 + c.empty.y), Color::Black()))
            << "method " << method;
    }
}

TEST_F(Render, SlicedImageKeepsItsCornersAtEverySize) {
    // An 8 x 8 sprite with 2-pixel borders: each 2 x 2 corner its own colour, grey inside.
    auto texture = Texture2D::Create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            texture->SetPixel(x, y, {0.5f, 0.5f, 0.5f, 1});
    const Color corners[4] = {kRed, kGreen, kBlue, {1, 1, 0, 1}};  // BL, TL, TR, BR
    const int cx[4] = {0, 0, 6, 6}, cy[4] = {0, 6, 6, 0};
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                texture->SetPixel(cx[k] + x, cy[k] + y, corners[k]);
    texture->Apply();
    auto sprite = Sprite::Create(texture, {0, 0, 8, 8}, {0.5f, 0.5f}, 100, {2, 2, 2, 2});
    ASSERT_TRUE(sprite);
    Image* image = Child(canvas, {0, 0}, {20, 20})->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetType(Image::Type::Sliced);
    for (float size : {20.0f, 60.0f, 150.0f}) {
        static_cast<RectTransform*>(image->transform())->SetSizeDelta({size, size});
        Draw();
        const int lo = static_cast<int>(100 - size / 2), hi = static_cast<int>(100 + size / 2) - 1;
        EXPECT_TRUE(Near(At(lo, lo), corners[0])) << size;
        EXPECT_TRUE(Near(At(lo, hi), corners[1])) << size;
        EXPECT_TRUE(Near(At(hi, hi), corners[2])) << size;
        EXPECT_TRUE(Near(At(hi, lo), corners[3])) << size;
        EXPECT_TRUE(Near(At(100, 100), {0.5f, 0.5f, 0.5f, 1})) << size;
    }
}

TEST_F(Render, RectangleMaskClipsItsChildren) {
    GameObject* mask = Child(canvas, {0, 0}, {40, 40}, "mask");
    mask->AddComponent<RectMask2D>();
    Colored(mask, {0, 0}, {160, 160}, kGreen);
    Draw();
    EXPECT_TRUE(Near(At(100, 100), kGreen));
    EXPECT_TRUE(Near(At(82, 118), kGreen));
    // The child reaches 20..180, the mask only 80..120.
    EXPECT_EQ(Ink(20, 20, 180, 78), 0);
    EXPECT_EQ(Ink(20, 122, 180, 180), 0);
    EXPECT_EQ(Ink(20, 20, 78, 180), 0);
    EXPECT_EQ(Ink(122, 20, 180, 180), 0);
}

TEST_F(Render, CanvasGroupAlphaHalvesTheColourOverBlack) {
    GameObject* group = Child(canvas, {0, 0}, {100, 100}, "group");
    group->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    Colored(group, {0, 0}, {60, 60}, Color::White());
    Draw();
    EXPECT_TRUE(Near(At(100, 100), {0.5f, 0.5f, 0.5f, 1}, 0.03f)) << Show(At(100, 100));
}

TEST_F(Render, NestedCanvasWithHigherOrderIsDrawnAboveLaterSiblings) {
    GameObject* nested = Child(canvas, {0, 0}, {60, 60}, "nested");
    auto* nestedCanvas = nested->AddComponent<Canvas>();
    nestedCanvas->SetOverrideSorting(true);
    nestedCanvas->SetSortingOrder(1);
    Colored(nested, {0, 0}, {60, 60}, kRed);
    Colored(canvas, {0, 0}, {60, 60}, kBlue);  // a later sibling, same place
    Draw();
    EXPECT_TRUE(Near(At(100, 100), kRed)) << Show(At(100, 100));
    nestedCanvas->SetOverrideSorting(false);
    Draw();
    EXPECT_TRUE(Near(At(100, 100), kBlue)) << Show(At(100, 100));
}

TEST_F(Render, GreyMaterialDrawsLuminance) {
    Image* image = Colored(canvas, {0, 0}, {60, 60}, {0.9f, 0.3f, 0.1f, 1});
    image->SetMaterial(std::make_shared<Material>(Shader::Find("Frame/UI/Grey")));
    Draw();
    const Color c = At(100, 100);
    EXPECT_NEAR(c.r, c.g, 0.01f);
    EXPECT_NEAR(c.g, c.b, 0.01f);
    EXPECT_NEAR(c.r, 0.299f * 0.9f + 0.587f * 0.3f + 0.114f * 0.1f, 0.02f);
}

TEST_F(Render, ShadowDrawsAnOffsetCopyBehind) {
    Image* image = Colored(canvas, {0, 0}, {40, 40}, kRed);
    auto* shadow = image->gameObject()->AddComponent<Shadow>();
    shadow->SetEffectColor({0, 0, 1, 1});
    shadow->SetEffectDistance({10, -10});
    Draw();
    EXPECT_TRUE(Near(At(100, 100), kRed));                       // the original on top
    EXPECT_TRUE(Near(At(125, 85), kBlue)) << Show(At(125, 85));  // the copy, 10 right, 10 down
    EXPECT_TRUE(Near(At(75, 115), Color::Black()));
}

TEST_F(Render, ChineseTextTruncatedAndCentredStaysInItsRectangle) {
    GameObject* box = Child(canvas, {0, 0}, {120, 40}, "label");
    auto* text = box->AddComponent<Text>();
    text->SetText("你好世界\n第二行不显示");
    text->SetFontSize(24);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetVerticalOverflow(VerticalWrapMode::Truncate);
    Draw();
    // The rectangle covers x 40..160, y 80..120.
    const int inside = Ink(40, 80, 160, 120);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(
        Ink(0, 0, 200, 80) + Ink(0, 120, 200, 200) + Ink(0, 80, 40, 120) + Ink(160, 80, 200, 120),
        0);
    // Centred: as much ink left of the middle as right of it, and above as below.
    const int left = Ink(40, 80, 100, 120), right = Ink(100, 80, 160, 120);
    const int below = Ink(40, 80, 160, 100), above = Ink(40, 100, 160, 120);
    EXPECT_LT(std::abs(left - right), inside / 5);
    EXPECT_LT(std::abs(above - below), inside / 4);
    ASSERT_EQ(text->cachedTextGenerator().lines.size(), 1u);  // the second line is cut
}

TEST_F(Render, PlaceholderQuadLeavesItsBoxEmpty) {
    GameObject* box = Child(canvas, {0, 0}, {180, 60}, "label");
    auto* text = box->AddComponent<Text>();
    text->SetFontSize(30);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetText("AB<quad Size=30 Width=1.5>CD");
    Draw();
    const TextLayout& layout = text->cachedTextGenerator();
    const UIVertex* quad = &layout.verts[2 * 4];  // the tag starts at character 2
    const int x0 = static_cast<int>(100 + quad[0].position.x) + 1;
    const int x1 = static_cast<int>(100 + quad[2].position.x) - 1;
    const int y0 = static_cast<int>(100 + quad[0].position.y) + 1;
    const int y1 = static_cast<int>(100 + quad[2].position.y) - 1;
    ASSERT_GT(x1 - x0, 30);
    ASSERT_GT(y1 - y0, 20);
    EXPECT_EQ(Ink(x0, y0, x1, y1), 0);
    // Letters on both sides of it.
    EXPECT_GT(Ink(0, y0, x0, y1), 20);
    EXPECT_GT(Ink(x1, y0, 200, y1), 20);
}

TEST_F(Render, SteadyFramesUploadNothing) {
    Colored(canvas, {0, 0}, {60, 60}, kRed);
    auto* text = Child(canvas, {0, 50}, {180, 40})->AddComponent<Text>();
    text->SetText("Steady 稳定");
    Draw();
    const auto uploads = renderer->textureUploads();
    const auto glyphs = FontFace::rasterizations();
    Draw();
    Draw();
    EXPECT_EQ(renderer->textureUploads(), uploads);
    EXPECT_EQ(FontFace::rasterizations(), glyphs);
    text->SetText("Steady 稳定!");  // one new glyph: the atlas is uploaded again
    Draw();
    EXPECT_EQ(FontFace::rasterizations(), glyphs + 1);
    EXPECT_EQ(renderer->textureUploads(), uploads + 1);
}

}  // namespace

namespace {

using namespace engine;

// Greys what its camera renders through one pass of the grey material.
class GreyEffect : public Component, public ImageEffect {
public:
    void OnRenderImage(RenderTexture& source, RenderTexture& destination) override {
        Graphics::Blit(&source, &destination, &material);
    }
    Material material{Shader::Find("Frame/UI/Grey")};
};

TEST(Blit, MaterialPassesGreyAndBlurIntoTheTarget) {
    auto source = Texture2D::Create(8, 1);
    for (int x = 0; x < 8; ++x)
        source->SetPixel(x, 0, x < 4 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1});
    auto target = RenderTexture::Create(8, 1);
    Material grey(Shader::Find("Frame/UI/Grey"));
    ASSERT_TRUE(Graphics::Blit(source.get(), target.get(), &grey));
    const Color g = target->GetPixel(0, 0);
    EXPECT_NEAR(g.r, 0.299f, 0.01f);
    EXPECT_NEAR(g.g, g.r, 0.001f);
    Material blur(Shader::Find("Frame/Effect/GaussianBlur"));
    blur.SetFloat("_blurSize", 2);
    // Pass 1 blurs along y only: a one-row image keeps its hard edge.
    ASSERT_TRUE(Graphics::Blit(source.get(), target.get(), &blur, 1));
    EXPECT_EQ(target->GetPixel(3, 0), (Color{1, 0, 0, 1}));
    // Pass 0 (along x) mixes the two halves at the edge, and leaves the far ends nearly pure.
    ASSERT_TRUE(Graphics::Blit(source.get(), target.get(), &blur, 0));
    const Color edge = target->GetPixel(3, 0);
    EXPECT_GT(edge.b, 0.1f);
    EXPECT_GT(edge.r, 0.5f);
    EXPECT_GT(target->GetPixel(0, 0).r, 0.9f);
    // Missing pixels are an error, not a crash, and count as no blit.
    const std::uint64_t blits = Graphics::blitCount();
    EXPECT_FALSE(Graphics::Blit(nullptr, target.get()));
    EXPECT_EQ(Graphics::blitCount(), blits);
    ASSERT_TRUE(Graphics::Blit(source.get(), target.get()));
    EXPECT_EQ(Graphics::blitCount(), blits + 1);
}

TEST_F(Render, CameraTargetRunsItsImageEffects) {
    GameObject* eye = GameObject::Create("Camera");
    auto* camera = eye->AddComponent<Camera>();
    auto target = RenderTexture::Create(200, 200);
    camera->SetTargetTexture(target);
    camera->SetBackgroundColor(Color::Black());
    eye->AddComponent<GreyEffect>();
    auto* seen = canvas->GetComponent<Canvas>();
    seen->SetRenderMode(RenderMode::ScreenSpaceCamera);
    seen->SetWorldCamera(camera);
    Colored(canvas, {0, 0}, {80, 80}, {0.9f, 0.2f, 0.1f, 1});
    Draw();
    const Color c = target->GetPixel(100, 100);
    EXPECT_GT(c.r, 0.2f);
    EXPECT_NEAR(c.r, c.g, 0.01f);
    EXPECT_NEAR(c.g, c.b, 0.01f);
    EXPECT_EQ(target->GetPixel(5, 5), (Color{0, 0, 0, 1}));
    // Drawn into its target, the canvas is not on the screen.
    EXPECT_TRUE(Near(At(100, 100), Color::Black()));
}

}  // namespace

namespace {

using namespace engine;

TEST_F(Render, TiledImageRepeatsItsCentreAndEdgesAtTheSpriteSize) {
    // An 8 x 8 sprite with 2-pixel borders at 25 pixels per unit (one sprite pixel is 4 canvas
    // units): borders of 8 units, a 16-unit tile. The centre's left half is red, its right half
    // blue; the left edge is yellow in its lower half, cyan in its upper; the corners green.
    const Color kYellow{1, 1, 0, 1}, kCyan{0, 1, 1, 1}, kGrey{0.5f, 0.5f, 0.5f, 1};
    auto texture = Texture2D::Create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool innerX = x >= 2 && x < 6, innerY = y >= 2 && y < 6;
            Color c = kGrey;
            if (innerX && innerY) c = x < 4 ? kRed : kBlue;
            if (x < 2 && innerY) c = y < 4 ? kYellow : kCyan;
            if (!innerX && !innerY) c = kGreen;
            texture->SetPixel(x, y, c);
        }
    texture->Apply();
    auto sprite = Sprite::Create(texture, {0, 0, 8, 8}, {0.5f, 0.5f}, 25, {2, 2, 2, 2});
    ASSERT_TRUE(sprite);
    // 72 x 48: a 56-unit centre (three tiles and half of one) by a 32-unit one (two tiles).
    Image* image = Child(canvas, {0, 0}, {72, 48})->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetType(Image::Type::Tiled);
    Draw();
    // The image covers x 64..136, y 76..124; its centre x 72..128, y 84..116.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(Near(At(76 + 16 * k, 100), kRed)) << "tile " << k << Show(At(76 + 16 * k, 100));
        EXPECT_TRUE(Near(At(84 + 16 * k, 100), kBlue)) << "tile " << k;
    }
    EXPECT_TRUE(Near(At(124, 100), kRed)) << "the cut tile shows the tile's left half";
    const int edgeRows[4] = {88, 96, 104, 112};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(At(68, edgeRows[i]), i % 2 == 0 ? kYellow : kCyan)) << edgeRows[i];
    EXPECT_TRUE(Near(At(65, 77), kGreen));
    EXPECT_TRUE(Near(At(135, 123), kGreen));
    EXPECT_TRUE(Near(At(62, 100), Color::Black()));

    // Tiny tiles over a large rectangle: fewer, larger tiles, never more than the limit.
    auto fine = Sprite::Create(texture, {0, 0, 8, 8}, {0.5f, 0.5f}, 100000, {2, 2, 2, 2});
    image->SetSprite(fine);
    static_cast<RectTransform*>(image->transform())->SetSizeDelta({190, 190});
    EXPECT_LE(image->GetMesh().vertexCount() / 4, Image::kMaxTiles + 4);
    EXPECT_GT(image->GetMesh().vertexCount() / 4, 100);
}

// Keeps what its camera renders as it is, through one plain copy.
class CopyEffect : public Component, public ImageEffect {
public:
    void OnRenderImage(RenderTexture& source, RenderTexture& destination) override {
        Graphics::Blit(&source, &destination);
    }
};

TEST_F(Render, CameraCanvasOnTheScreenIsDrawnThroughItsImageEffects) {
    GameObject* eye = GameObject::Create("Camera");
    auto* camera = eye->AddComponent<Camera>();
    eye->AddComponent<GreyEffect>();
    auto* seen = canvas->GetComponent<Canvas>();
    seen->SetRenderMode(RenderMode::ScreenSpaceCamera);
    seen->SetWorldCamera(camera);
    // A backdrop stretched over the whole canvas, an opaque colour, and a half-transparent white.
    Image* backdrop = Colored(canvas, {0, 0}, {0, 0}, {0, 0, 0.6f, 1});
    auto* full = static_cast<RectTransform*>(backdrop->transform());
    full->SetAnchorMin({0, 0});
    full->SetAnchorMax({1, 1});
    Colored(canvas, {-40, 0}, {40, 40}, {0.9f, 0.2f, 0.1f, 1});
    Colored(canvas, {40, 0}, {40, 40}, {1, 1, 1, 0.5f});
    // An overlay canvas is drawn above, untouched by the camera's effects.
    GameObject* top = GameObject::CreateUi("Top");
    top->AddComponent<Canvas>();
    Colored(top, {0, 60}, {20, 20}, kRed);
    Draw();

    // The perspective camera's canvas fills the screen: the backdrop reaches every corner.
    for (Vector2 corner : {Vector2{1, 1}, Vector2{198, 1}, Vector2{1, 198}, Vector2{198, 198}}) {
        const Color c = At(static_cast<int>(corner.x), static_cast<int>(corner.y));
        EXPECT_NEAR(c.r, 0.114f * 0.6f, 0.02f) << Show(c);
        EXPECT_NEAR(c.r, c.b, 0.01f) << Show(c);
    }
    const Color opaque = At(60, 100);
    EXPECT_NEAR(opaque.r, 0.299f * 0.9f + 0.587f * 0.2f + 0.114f * 0.1f, 0.02f) << Show(opaque);
    EXPECT_NEAR(opaque.r, opaque.g, 0.01f);
    EXPECT_NEAR(opaque.g, opaque.b, 0.01f);
    // Half white over the grey backdrop: blended once, not twice.
    const float backdropGrey = 0.114f * 0.6f;
    const Color half = At(140, 100);
    EXPECT_NEAR(half.r, 0.5f + 0.5f * backdropGrey, 0.03f) << Show(half);
    EXPECT_TRUE(Near(At(100, 160), kRed)) << Show(At(100, 160));

    // A plain copy leaves a half-transparent graphic over black as it is without effects.
    backdrop->SetEnabled(false);
    Object::DestroyImmediate(eye->GetComponent<GreyEffect>());
    eye->AddComponent<CopyEffect>();
    Draw();
    EXPECT_TRUE(Near(At(140, 100), {0.5f, 0.5f, 0.5f, 1}, 0.03f)) << Show(At(140, 100));
    EXPECT_TRUE(Near(At(60, 100), {0.9f, 0.2f, 0.1f, 1})) << Show(At(60, 100));
}

TEST_F(Render, CameraCanvasFillsATargetOfItsOwnSize) {
    GameObject* eye = GameObject::Create("Camera");
    auto* camera = eye->AddComponent<Camera>();
    auto target = RenderTexture::Create(100, 60);
    camera->SetTargetTexture(target);
    camera->SetBackgroundColor(Color::Black());
    auto* seen = canvas->GetComponent<Canvas>();
    seen->SetRenderMode(RenderMode::ScreenSpaceCamera);
    seen->SetWorldCamera(camera);
    Image* backdrop = Colored(canvas, {0, 0}, {0, 0}, kBlue);
    auto* full = static_cast<RectTransform*>(backdrop->transform());
    full->SetAnchorMin({0, 0});
    full->SetAnchorMax({1, 1});
    Colored(canvas, {0, 0}, {20, 20}, kRed);  // 20 target pixels at scale 1
    Draw();
    EXPECT_EQ(static_cast<RectTransform*>(canvas->transform())->rect().width, 100);
    for (Vector2 corner : {Vector2{1, 1}, Vector2{98, 58}})
        EXPECT_TRUE(
            Near(target->GetPixel(static_cast<int>(corner.x), static_cast<int>(corner.y)), kBlue));
    EXPECT_TRUE(Near(target->GetPixel(50, 30), kRed));
    EXPECT_TRUE(Near(target->GetPixel(50 + 12, 30), kBlue));
    EXPECT_TRUE(Near(target->GetPixel(50, 30 + 12), kBlue));
}

// A world-space canvas of `units` x `units` world units (a 100 x 100 rectangle scaled down)
// at `position`, facing the camera, covered by one image of the colour.
GameObject* WorldCanvas(Vector3 position, float units, Color color, Camera* camera) {
    GameObject* go = GameObject::CreateUi("World");
    auto* canvas = go->AddComponent<Canvas>();
    canvas->SetRenderMode(RenderMode::WorldSpace);
    canvas->SetWorldCamera(camera);
    auto* rect = go->EnsureRectTransform();
    rect->SetSizeDelta({100, 100});
    rect->SetPosition(position);
    rect->SetLocalScale({units / 100, units / 100, units / 100});
    GameObject* child = GameObject::CreateUi("Face");
    child->transform()->SetParent(go->transform(), false);
    auto* face = child->EnsureRectTransform();
    face->SetAnchorMin({0, 0});
    face->SetAnchorMax({1, 1});
    face->SetSizeDelta({0, 0});
    child->AddComponent<Image>()->SetColor(color);
    return go;
}

TEST_F(Render, WorldSpaceCanvasesAreDrawnWhereTheirCameraSeesThem) {
    canvas->SetActive(false);
    GameObject* eye = GameObject::Create("Camera");
    auto* camera = eye->AddComponent<Camera>();
    struct Case {
        const char* name;
        bool orthographic;
        Vector3 position;
        float units;
        Vector2 centre;  // screen pixels
        float halfSize;  // screen pixels
    };
    // Orthographic size 5: 10 world units over the 200-pixel height, 20 pixels a unit. A
    // 90-degree field of view at distance 10: 20 units over the height, 10 pixels a unit.
    const Case cases[] = {
        {"orthographic, centred", true, {0, 0, 10}, 2, {100, 100}, 20},
        {"orthographic, moved right and up", true, {2, 1, 50}, 1, {140, 120}, 10},
        {"perspective, centred", false, {0, 0, 10}, 2, {100, 100}, 10},
        {"perspective, twice as far", false, {4, 0, 20}, 4, {120, 100}, 10},
    };
    camera->SetOrthographicSize(5);
    camera->SetFieldOfView(90);
    for (const Case& c : cases) {
        camera->SetOrthographic(c.orthographic);
        GameObject* world = WorldCanvas(c.position, c.units, kGreen, camera);
        Draw();
        const int x = static_cast<int>(c.centre.x), y = static_cast<int>(c.centre.y);
        const int inside = static_cast<int>(c.halfSize) - 2, outside = inside + 4;
        EXPECT_TRUE(Near(At(x, y), kGreen)) << c.name << Show(At(x, y));
        EXPECT_TRUE(Near(At(x - inside, y + inside), kGreen)) << c.name;
        EXPECT_TRUE(Near(At(x + inside, y - inside), kGreen)) << c.name;
        EXPECT_TRUE(Near(At(x + outside, y), Color::Black())) << c.name;
        EXPECT_TRUE(Near(At(x, y - outside), Color::Black())) << c.name;
        Object::DestroyImmediate(world);
    }

    // Behind the camera, or beyond its far plane: nothing drawn.
    camera->SetOrthographic(false);
    camera->SetFarClipPlane(100);
    for (Vector3 position : {Vector3{0, 0, -10}, Vector3{0, 0, 150}}) {
        GameObject* world = WorldCanvas(position, 4, kGreen, camera);
        Draw();
        EXPECT_EQ(Ink(0, 0, 200, 200), 0) << position.z;
        Object::DestroyImmediate(world);
    }

    // A camera drawing into the left half of the screen keeps its canvases there.
    camera->SetRect({0, 0, 0.5f, 1});
    WorldCanvas({0, 0, 10}, 40, kGreen, camera);  // far wider than the view
    Draw();
    EXPECT_TRUE(Near(At(50, 100), kGreen));
    EXPECT_TRUE(Near(At(98, 100), kGreen));
    EXPECT_EQ(Ink(101, 0, 200, 200), 0);
}

}  // namespace
