#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"

namespace engine {
namespace {

std::vector<CanvasScaler*>& Scalers() {
    static std::vector<CanvasScaler*> scalers;
    return scalers;
}

}  // namespace

const std::vector<CanvasScaler*>& CanvasScaler::Enabled() {
    return Scalers();
}

void CanvasScaler::OnEnable() {
    Scalers().push_back(this);
}

void CanvasScaler::OnDisable() {
    std::erase(Scalers(), this);
}

void CanvasScaler::SetReferenceResolution(Vector2 resolution) {
    if (!AcceptFinite(resolution, "CanvasScaler::SetReferenceResolution", name())) return;
    referenceResolution_ = {std::max(resolution.x, 0.00001f), std::max(resolution.y, 0.00001f)};
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
    if (AcceptFinite(match, "CanvasScaler::SetMatchWidthOrHeight", name()))
        match_ = std::clamp(match, 0.0f, 1.0f);
}

void CanvasScaler::SetScaleFactor(float factor) {
    if (AcceptFinite(factor, "CanvasScaler::SetScaleFactor", name()))
        scaleFactor_ = std::max(factor, 0.01f);
}

void CanvasScaler::SetReferencePixelsPerUnit(float pixels) {
    if (AcceptFinite(pixels, "CanvasScaler::SetReferencePixelsPerUnit", name()))
        referencePixelsPerUnit_ = std::max(pixels, 0.0001f);
}

float CanvasScaler::ScaleFactorFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor_;
    const float widthRatio = screen.x / referenceResolution_.x;
    const float heightRatio = screen.y / referenceResolution_.y;
    if (widthRatio <= 0 || heightRatio <= 0) return 1;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(widthRatio, heightRatio);
        case ScreenMatchMode::Shrink:
            return std::max(widthRatio, heightRatio);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float log =
        std::log2(widthRatio) + (std::log2(heightRatio) - std::log2(widthRatio)) * match_;
    return std::exp2(log);
}

void CanvasScaler::Handle() {
    Canvas* canvas = GetComponent<Canvas>();
    if (canvas == nullptr || !canvas->isRootCanvas()) return;
    canvas->SetReferencePixelsPerUnit(referencePixelsPerUnit_);
    if (canvas->renderMode() == RenderMode::WorldSpace) return;
    // A camera's canvas scales to the camera's view (its target's pixels in its viewport).
    Vector2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (const Camera* camera = canvas->eventCamera()) {
        const Rect view = camera->pixelRect();
        size = {view.width, view.height};
    }
    canvas->SetScaleFactor(ScaleFactorFor(size));
}

}  // namespace engine
