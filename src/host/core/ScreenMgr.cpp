/*
 * Measures the screen against the design size and keeps the result in static fields shared by all
 * readers. Calculate fills them for either orientation, and GetBgSize depends on them, so one of
 * the Init methods has to run first.
 */
#include "host/core/ScreenMgr.h"

#include "engine/platform/Screen.h"
#include "host/logging/_l.h"

namespace host {

engine::Rect ScreenMgr::DesignSize{0, 0, kDesignWidth, kDesignHeight};
float ScreenMgr::DesignScreenRate = kDesignHeight / kDesignWidth;
engine::Rect ScreenMgr::ScreenSize{};
float ScreenMgr::ScreenRate = 0;
int ScreenMgr::ScreenType = 1;
float ScreenMgr::BgScaleRate = 1;
bool ScreenMgr::IsFullScreen = false;

namespace {

float Ratio(float a, float b) {
    return b > 0 ? a / b : 0.0f;
}

}  // namespace

void ScreenMgr::Calculate(bool portrait) {
    const float dw = portrait ? kDesignWidth : kDesignHeight;
    const float dh = portrait ? kDesignHeight : kDesignWidth;
    const auto sw = static_cast<float>(engine::Screen::width());
    const auto sh = static_cast<float>(engine::Screen::height());

    DesignSize = {0, 0, dw, dh};
    ScreenSize = {0, 0, sw, sh};
    DesignScreenRate = portrait ? Ratio(dh, dw) : Ratio(dw, dh);
    ScreenRate = portrait ? Ratio(sh, sw) : Ratio(sw, sh);

    ScreenType = 1;
    // A portrait screen of 1080 x 1920 has rate 1.7778, just below the design's 1.7787, and so is
    // type 3.
    if (ScreenRate > DesignScreenRate) ScreenType = 2;
    if (ScreenRate < DesignScreenRate) ScreenType = 3;

    BgScaleRate = 1;
    // Each formula divides the larger rate by the smaller. For 1080 x 2400 in portrait, type 2
    // gives (750 / 1080) * 2400 / 1334, about 1.249, so GetBgSize returns roughly 937 x 1667.
    if (sw > 0 && sh > 0) {
        if (portrait) {
            if (ScreenType == 3) BgScaleRate = (dh / sh) * sw / dw;
            if (ScreenType == 2) BgScaleRate = (dw / sw) * sh / dh;
        } else {
            if (ScreenType == 3) BgScaleRate = (dw / sw) * sh / dh;
            if (ScreenType == 2) BgScaleRate = (dh / sh) * sw / dw;
        }
    }
    IsFullScreen = ScreenRate >= 1.8f;
}

void ScreenMgr::InitVertical() {
    Calculate(true);
    _l::l("DesignScreenRate:{0},ScreenRate:{1},ScreenType:{2},BgScaleRate:{3}", DesignScreenRate,
          ScreenRate, ScreenType, BgScaleRate);
}

void ScreenMgr::InitHorizontal() {
    Calculate(false);
}

engine::Vector2 ScreenMgr::GetBgSize() {
    return {DesignSize.width * BgScaleRate, DesignSize.height * BgScaleRate};
}

}  // namespace host
