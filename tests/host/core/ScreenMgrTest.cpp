/*
 * Sets a screen resolution, lets ScreenMgr derive its static layout values and compares them with
 * worked results for both orientations. The resolution must be set before InitVertical or
 * InitHorizontal, which compute from it.
 */
#include <gtest/gtest.h>

#include "engine/platform/Screen.h"
#include "host/core/ScreenMgr.h"

namespace {

using host::ScreenMgr;

class ScreenMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        width_ = engine::Screen::width();
        height_ = engine::Screen::height();
    }
    // Restores only the resolution. ScreenMgr keeps its last values, so a test has to call an Init
    // method before reading them.
    void TearDown() override { engine::Screen::SetResolution(width_, height_); }
    int width_ = 0, height_ = 0;
};

TEST_F(ScreenMgrTest, PortraitScreens) {
    // The scale is the larger of the screen's and the design's long-to-short ratios divided by the
    // smaller: 2.0 / 1.7787 = 1.1244, and 1.7787 / 1.3333 = 1.334 for the tablet. Type 1 has the
    // design's ratio, 2 is longer and 3 is shorter.
    struct Case {
        int width, height;
        int type;
        float scale;
        bool fullScreen;
    } cases[] = {
        {1080, 1920, 3, 1.0005f, false},  // 1.7778 below the design's 1.7787
        {1080, 2160, 2, 1.1244f, true},   // 2.0
        {750, 1334, 1, 1.0f, false},      // the design itself
        {1536, 2048, 3, 1.334f, false},   // a tablet: 1.3333
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        engine::Screen::SetResolution(c.width, c.height);
        ScreenMgr::InitVertical();
        EXPECT_EQ(ScreenMgr::ScreenType, c.type);
        EXPECT_NEAR(ScreenMgr::BgScaleRate, c.scale, 1e-4);
        EXPECT_EQ(ScreenMgr::IsFullScreen, c.fullScreen);
        EXPECT_GE(ScreenMgr::BgScaleRate, 1.0f);
        EXPECT_EQ(ScreenMgr::DesignSize, (engine::Rect{0, 0, 750, 1334}));
        EXPECT_EQ(ScreenMgr::ScreenSize,
                  (engine::Rect{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}));
        EXPECT_NEAR(ScreenMgr::DesignScreenRate, 1334.0f / 750.0f, 1e-6);
        const auto bg = ScreenMgr::GetBgSize();
        EXPECT_NEAR(bg.x, 750 * c.scale, 0.1);
        EXPECT_NEAR(bg.y, 1334 * c.scale, 0.1);
        // The scaled background covers the screen in design units on both sides.
        const float unitsPerPixel = std::max(750.0f / c.width, 1334.0f / c.height);
        // For 1080x2160 a pixel is 750 / 1080 = 0.6944 units, so the screen is 1500 units high,
        // just what 1334 * 1.1244 gives. The 0.01 absorbs float rounding.
        EXPECT_GE(bg.x + 0.01f, c.width * unitsPerPixel);
        EXPECT_GE(bg.y + 0.01f, c.height * unitsPerPixel);
    }
}

TEST_F(ScreenMgrTest, LandscapeScreens) {
    // The portrait sizes with their sides swapped must give the same type, scale and flag, since
    // the ratio is long side over short side either way.
    struct Case {
        int width, height;
        int type;
        float scale;
        bool fullScreen;
    } cases[] = {
        {1920, 1080, 3, 1.0005f, false},
        {2160, 1080, 2, 1.1244f, true},
        {1334, 750, 1, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        engine::Screen::SetResolution(c.width, c.height);
        ScreenMgr::InitHorizontal();
        EXPECT_EQ(ScreenMgr::DesignSize, (engine::Rect{0, 0, 1334, 750}));
        EXPECT_EQ(ScreenMgr::ScreenType, c.type);
        EXPECT_NEAR(ScreenMgr::BgScaleRate, c.scale, 1e-4);
        EXPECT_EQ(ScreenMgr::IsFullScreen, c.fullScreen);
    }
}

}  // namespace
