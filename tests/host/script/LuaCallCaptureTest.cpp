// The capture operations of the script API on a headless 200 x 200 screen: watermarking,
// camera captures of a screen rectangle and the screen rectangles of interface elements.

#include "host/script/LuaCallCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/asset/Asset.h"
#include "engine/asset/AssetDecoder.h"
#include "engine/platform/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransformUtility.h"
#include "host/script/ScriptFixture.h"

namespace {

using engine::Color;
using engine::Rect;
using host::LuaCallCapture;
using host::TextureFormat;

class CaptureTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // Screen and renderer have the same size, so the rectangles in these tests can be given
        // directly in pixels.
        engine::Screen::SetResolution(200, 200);
        renderer_ = engine::Renderer::Create(200, 200);
        ASSERT_TRUE(renderer_);
    }
    void TearDown() override {
        // The active target and the anti-aliasing level are static state that the tests change.
        // Left alone, they would carry over into the next test.
        engine::RenderTexture::SetActive(nullptr);
        engine::QualitySettings::SetAntiAliasing(0);
        renderer_.reset();
        ScriptFixture::TearDown();
    }
    // A camera (tagged MainCamera) that sees a camera-space canvas holding one red square of
    // 80 x 80 in the middle of the screen (pixels 60 to 140 on both axes).
    engine::Camera* RedSquareScene() {
        engine::GameObject* eye = engine::GameObject::Create("Eye");
        // The script test reaches this camera through Camera.main, which looks it up by this tag.
        eye->SetTag("MainCamera");
        auto* camera = eye->AddComponent<engine::Camera>();
        // Black gives pixels outside the square a known value that the capture tests can compare
        // exactly.
        camera->SetBackgroundColor(Color::Black());
        engine::GameObject* root = engine::GameObject::CreateUi("Canvas");
        auto* canvas = root->AddComponent<engine::Canvas>();
        canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(camera);
        engine::GameObject* square = engine::GameObject::CreateUi("Square");
        square->transform()->SetParent(root->transform(), false);
        square->EnsureRectTransform()->SetSizeDelta({80, 80});
        square->AddComponent<engine::Image>()->SetColor({1, 0, 0, 1});
        app_.Step(1, 0.02f);
        return camera;
    }
    // Captures take a function that yields the rectangle, not the rectangle itself. The value is
    // copied into the lambda, so it stays valid after this call returns.
    static LuaCallCapture::RectFunc Fixed(Rect r) {
        return [r]() -> std::optional<Rect> { return r; };
    }
    std::unique_ptr<engine::Renderer> renderer_;
};

std::shared_ptr<engine::Texture2D> Filled(int w, int h, Color c) {
    auto t = engine::Texture2D::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t->SetPixel(x, y, c);
    return t;
}

// Decodes the file from disk, so the checks cover what was really saved, including the PNG
// encoding. Callers test the result for null before using it.
std::shared_ptr<const engine::Texture2D> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return engine::DecodeTexture("saved", bytes.str()).asset;
}

TEST_F(CaptureTest, CombineTextureBlendsEveryChannelInsideTheWatermarkOnly) {
    const auto background = Filled(4, 3, {1, 0, 0, 1});
    const auto watermark = Filled(2, 2, {0, 0, 1, 128 / 255.0f});
    // x and y are the watermark's offset in the background. The blended and kept lists name pixels
    // to probe in the saved image, and they stay empty when nothing is to be saved.
    struct Case {
        int x, y;
        bool saved;
        std::vector<std::pair<int, int>> blended, kept;
    };
    // On a 4 x 3 background the largest usable offset is (3, 2). There only one pixel of the 2 x 2
    // watermark still lands on the background, and the rest is cut off without failing the call.
    const Case cases[] = {
        {4, 0, false, {}, {}},  // offset equal to the width
        {0, 3, false, {}, {}},  // offset equal to the height
        {0, 0, true, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{2, 0}, {0, 2}, {3, 2}}},
        {3, 2, true, {{3, 2}}, {{2, 2}, {3, 1}, {0, 0}}},  // clipped at the far corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        log_.Clear();
        const std::string path = dir_.str() + "combined.png";
        // The cases share one path, so a file left by the case before would make the existence
        // check below pass wrongly.
        std::filesystem::remove(path);
        EXPECT_EQ(LuaCallCapture::CombineTexture(*background, *watermark, c.x, c.y, path), c.saved);
        EXPECT_EQ(std::filesystem::exists(path), c.saved);
        EXPECT_EQ(Count("水印初始位置设置错误，超出背景大小"), c.saved ? 0 : 1);
        if (!c.saved) continue;
        const auto out = ReadPng(path);
        ASSERT_TRUE(out);
        // The stored rows run from the top while y counts from the bottom, hence the flip. Pixel
        // (3, 2) of the 4 x 3 image is in row 0 and starts at byte 12.
        for (auto [x, y] : c.blended) {
            // background + (watermark - background) x alpha, alpha 128/255, in bytes.
            const std::uint8_t* p = &out->pixels[((out->height - 1 - y) * out->width + x) * 4];
            // Red is 255 - 255 x 128/255 = 127 and blue is 0 + 255 x 128/255 = 128. Alpha is
            // blended like the colours: 255 - 127 x 128/255 is about 191.25, stored as 191.
            EXPECT_EQ(p[0], 127) << x << "," << y;
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 128);
            EXPECT_EQ(p[3], 191);
        }
        for (auto [x, y] : c.kept)
            EXPECT_EQ(out->GetPixel(x, y), (Color{1, 0, 0, 1})) << x << "," << y;
    }
}

TEST_F(CaptureTest, AntiAliasingFallsBackToTheQualitySettingThenToOne) {
    struct Case {
        int requested, quality, expected;
    };
    // A request above zero wins over the quality setting, as 2 does over 8. A request of 0 takes
    // the quality level, and a level of 0 ends as 1. A level of 3 comes down to 2.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 4, 4}, Case{2, 8, 2}, Case{0, 3, 2}}) {
        engine::QualitySettings::SetAntiAliasing(c.quality);
        EXPECT_EQ(LuaCallCapture::AntiAliasingFor(c.requested), c.expected)
            << c.requested << " with quality " << c.quality;
    }
}

TEST_F(CaptureTest, GrabRoundsTheRectangleHalfToEvenAndReadsWhatTheCameraDrew) {
    engine::Camera* camera = RedSquareScene();
    struct Case {
        float x, width;
        int expectedWidth;
    };
    // A width of 10.5 goes down to 10 and 11.5 goes up to 12, where rounding halves upward would
    // give 11 and 12. The x of 49.5 must become 50: cut down to 49, texture pixel 10 would be
    // screen pixel 59, which is still background.
    for (const Case& c : {Case{50, 10.5f, 10}, Case{50, 11.5f, 12}, Case{49.5f, 20, 20}}) {
        auto texture = LuaCallCapture::GrabCameraTexture(Fixed({c.x, 100, c.width, 2}), {camera},
                                                         24, 0, TextureFormat::RGBA32);
        ASSERT_TRUE(texture) << c.width;
        EXPECT_EQ(texture->width, c.expectedWidth);
        EXPECT_EQ(texture->height, 2);
        // x 50 (49.5 rounds to 50): ten background pixels, then the square from pixel 60 on.
        EXPECT_EQ(texture->GetPixel(0, 0), Color::Black());
        // At width 10 the texture ends at screen pixel 59, just before the square, so there is no
        // pixel 10 to read.
        if (c.expectedWidth > 10) {
            EXPECT_EQ(texture->GetPixel(10, 0), (Color{1, 0, 0, 1}));
        }
    }
}

TEST_F(CaptureTest, GrabLeavesNoTargetAliveAndPutsBackWhatWasThere) {
    engine::Camera* camera = RedSquareScene();
    auto other = engine::GameObject::Create("Other")->AddComponent<engine::Camera>();
    auto ownTarget = engine::RenderTexture::Create(16, 16);
    // One camera has a target of its own and the other has none, so the test can tell restoring
    // the earlier value from merely clearing it.
    other->SetTargetTexture(ownTarget);
    auto active = engine::RenderTexture::Create(8, 8);
    engine::RenderTexture::SetActive(active);
    // Counted after both targets above exist, so they belong to the baseline and any rise is a
    // target left over from a capture.
    const int live = engine::RenderTexture::liveCount();

    struct Case {
        const char* what;
        LuaCallCapture::RectFunc rect;
        std::vector<engine::Camera*> cameras;
        bool captured;
        const char* error;
    };
    // Only the first case yields a texture. Where the error is null the log is not checked at all,
    // so those rows make no statement about what is logged. A width of 0.4 passes as a positive
    // number but rounds to 0 pixels.
    const Case cases[] = {
        {"two cameras", Fixed({60, 60, 4, 4}), {camera, other}, true, nullptr},
        {"no cameras", Fixed({60, 60, 4, 4}), {}, false, nullptr},
        {"no rectangle function", {}, {camera}, false, nullptr},
        {"a width that rounds to 0", Fixed({60, 60, 0.4f, 4}), {camera}, false, "is empty"},
        {"no rectangle from the function",
         [] { return std::optional<Rect>(); },
         {camera},
         false,
         "gave no rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.Clear();
        auto texture =
            LuaCallCapture::GrabCameraTexture(c.rect, c.cameras, 16, 0, TextureFormat::RGB24);
        EXPECT_EQ(texture != nullptr, c.captured);
        if (c.error) {
            EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, c.error));
        }
        // The result is dropped before counting, so nothing it might hold can affect the number of
        // live targets.
        texture.reset();
        // These four checks run for failed captures too: an early exit has to leave the active
        // target and both cameras as they were.
        EXPECT_EQ(engine::RenderTexture::liveCount(), live);
        EXPECT_EQ(engine::RenderTexture::active(), active);
        EXPECT_EQ(camera->targetTexture(), nullptr);
        EXPECT_EQ(other->targetTexture(), ownTarget);
    }
}

TEST_F(CaptureTest, GrabReadsOnlyInsideTheTarget) {
    engine::Camera* camera = RedSquareScene();
    // A 100 x 100 target of the screen's view: the square covers its pixels 30 to 70.
    auto texture = LuaCallCapture::GrabCameraTexture(Fixed({90, 90, 20, 20}), {camera}, 24, 0,
                                                     TextureFormat::RGBA32, 100, 100);
    ASSERT_TRUE(texture);
    // The rectangle is not shortened to fit. It spans 90 to 110 while the target ends at 100, so
    // only the first ten columns and rows of the texture receive pixels.
    EXPECT_EQ(texture->width, 20);
    EXPECT_EQ(texture->GetPixel(5, 5), Color::Black());    // pixel (95, 95) of the target
    EXPECT_EQ(texture->GetPixel(15, 15), Color::Clear());  // outside it: never written
}

TEST_F(CaptureTest, ScreenRectOfElementsInEachRenderMode) {
    engine::Camera* camera = RedSquareScene();
    engine::GameObject* root = engine::GameObject::Find("Canvas");
    auto* canvas = root->GetComponent<engine::Canvas>();
    auto* square = engine::GameObject::Find("Square")->GetComponent<engine::RectTransform>();
    // This element has a size but no canvas above it, which is the case expected to give an empty
    // rectangle further down.
    engine::GameObject* loose = engine::GameObject::CreateUi("Loose");
    auto* noCanvas = loose->EnsureRectTransform();
    noCanvas->SetSizeDelta({10, 10});

    // Camera mode: the same rectangle as the one the element's corners cover on the screen.
    app_.Step(1, 0.02f);
    // The corner-based utility serves as an independent reference. The comparison allows a small
    // tolerance because both results come from floating-point projection.
    const Rect corners = engine::RectTransformUtility::ScreenRect(*square, camera);
    const Rect seen = LuaCallCapture::RectTransformScreenRect(square, std::nullopt, nullptr);
    EXPECT_NEAR(seen.x, corners.x, 0.05f);
    EXPECT_NEAR(seen.y, corners.y, 0.05f);
    EXPECT_NEAR(seen.width, corners.width, 0.05f);
    EXPECT_NEAR(seen.height, corners.height, 0.05f);
    // Checks against the known size as well, since the two calculations could agree on a wrong
    // value.
    EXPECT_NEAR(seen.width, 80, 0.5f);

    // Overlay: centred on the world position (screen pixels), scaled by the world scale.
    canvas->SetRenderMode(engine::RenderMode::ScreenSpaceOverlay);
    // Different factors on the two axes reveal a mix-up of width and height: 80 x 0.5 = 40 and 80
    // x 2 = 160.
    square->SetLocalScale({0.5f, 2, 1});
    app_.Step(1, 0.02f);
    struct Case {
        const char* what;
        const engine::RectTransform* rect;
        std::optional<engine::Vector2> offset;
        Rect expected;
    };
    // The centre is (100, 100), so the corner lies at 100 - 40/2 = 80 and 100 - 160/2 = 20. The
    // offset is then added without scaling, giving 85 and 15. Without a canvas even the offset is
    // ignored.
    const Case overlay[] = {
        {"overlay", square, std::nullopt, {80, 20, 40, 160}},
        {"overlay with an offset", square, engine::Vector2{5, -5}, {85, 15, 40, 160}},
        {"no canvas, with an offset", noCanvas, engine::Vector2{5, -5}, {0, 0, 0, 0}},
    };
    for (const Case& c : overlay) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LuaCallCapture::RectTransformScreenRect(c.rect, c.offset, nullptr), c.expected);
    }
    // World space yields no size, yet unlike the element without a canvas it keeps a given offset
    // as the position.
    canvas->SetRenderMode(engine::RenderMode::WorldSpace);
    EXPECT_EQ(LuaCallCapture::RectTransformScreenRect(square, std::nullopt, nullptr), Rect{});
    EXPECT_EQ(LuaCallCapture::RectTransformScreenRect(square, engine::Vector2{3, 4}, nullptr),
              (Rect{3, 4, 0, 0}));
}

TEST_F(CaptureTest, ScriptsCaptureThroughLuaCall) {
    RedSquareScene();
    Start();
    // Both pcall lines keep the expected Lua error from ending the script and store its message
    // for the checks below. The first passes 99 as the format with a proper camera. The second
    // passes the valid format 4 but a transform in the camera list, so each call has just one
    // thing wrong.
    Eval(R"(
        local square = GameObject.Find("Square").transform
        local r = LuaCall.RectTransformScreenRect(square, Vector2.new(1, 2), nil)
        rect = {r.x, r.y, r.width, r.height}
        local t = LuaCall.GrabCameraTexture(function() return Rect.new(58, 100, 4, 1) end,
            {Camera.main}, 24, 0, TextureFormat.RGBA32)
        grabbed = {t.width, t:GetPixel(0, 0).r, t:GetPixel(3, 0).r}
        local ok, err = pcall(LuaCall.GrabCameraTexture, function() end, {Camera.main}, 24, 0, 99)
        formatError = err
        local ok2, err2 = pcall(LuaCall.GrabCameraTexture, function() end, {square}, 24, 0, 4)
        cameraError = err2
    )");
    // The square begins at 60 on both axes, and the offset (1, 2) moves the corner to (61, 62)
    // while the width stays 80.
    EXPECT_NEAR(Eval("return rect[1]").AsNumber(), 61, 0.1);
    EXPECT_NEAR(Eval("return rect[2]").AsNumber(), 62, 0.1);
    EXPECT_NEAR(Eval("return rect[3]").AsNumber(), 80, 0.1);
    // The four columns are screen pixels 58 to 61, so the square's left edge at 60 falls in the
    // middle of the capture.
    EXPECT_EQ(Eval("return grabbed[1]").AsInt(), 4);
    EXPECT_EQ(Eval("return grabbed[2]").AsNumber(), 0);  // pixel 58: the background
    EXPECT_EQ(Eval("return grabbed[3]").AsNumber(), 1);  // pixel 61: the square
    // The message has to name an accepted format with its number, so a script author can see what
    // to pass instead.
    EXPECT_NE(Eval("return formatError").AsString().find("RGBA32 (4)"), std::string::npos);
    EXPECT_NE(Eval("return cameraError").AsString().find("is not a Camera"), std::string::npos);
}

}  // namespace
