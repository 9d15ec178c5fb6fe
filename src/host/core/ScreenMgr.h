#pragma once
// ScreenMgr: compares the device's screen with the interface's design screen (750 x 1334 in
// portrait, 1334 x 750 in landscape) once at start-up and publishes the result.
//
//   rate        long side / short side (portrait: height / width; landscape: width / height)
//   ScreenType  1 same rate as the design, 2 screen rate above the design's, 3 below
//   BgScaleRate how much a background of the design size must grow to cover the screen: the
//               larger of ScreenRate / DesignScreenRate and its inverse, so never below 1
//   IsFullScreen ScreenRate >= 1.8 (18:9 and taller)
//
// The screen size is engine::Screen's (pixels). A screen of zero width or height gives rate 0
// (type 3 with BgScaleRate 1) rather than a division by zero.
// NOT thread safe: main thread only (set once at start-up, then read).

#include "engine/base/Math.h"

namespace host {

class ScreenMgr {
public:
    static constexpr float kDesignWidth = 750.0f;
    static constexpr float kDesignHeight = 1334.0f;

    // Portrait calculation; logs "DesignScreenRate:{0},ScreenRate:{1},ScreenType:{2},
    // BgScaleRate:{3}".
    static void InitVertical();
    // Landscape calculation; no log line.
    static void InitHorizontal();
    // The design width and height, each multiplied by BgScaleRate.
    static engine::Vector2 GetBgSize();

    static engine::Rect DesignSize;
    static float DesignScreenRate;
    static engine::Rect ScreenSize;
    static float ScreenRate;
    static int ScreenType;
    static float BgScaleRate;
    static bool IsFullScreen;

private:
    static void Calculate(bool portrait);
};

}  // namespace host
