#pragma once
// CanvasScaler: sets the scale factor of the canvas on its object (a root canvas) every canvas
// update.
//   ConstantPixelSize    scaleFactor as given
//   ScaleWithScreenSize  against referenceResolution (750 x 1334 in the host scenes):
//     MatchWidthOrHeight  2 ^ lerp(log2(screenW / refW), log2(screenH / refH), match)
//                         (match 0 follows the width, 1 the height)
//     Expand              the smaller of the two ratios; Shrink the larger
// It also gives the canvas its referencePixelsPerUnit.
//
// NOT thread safe: main thread only.

#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;

    Vector2 referenceResolution() const { return referenceResolution_; }
    // Sizes below 0.00001 are raised to it; NaN or infinite values are refused with a warning.
    void SetReferenceResolution(Vector2 resolution);
    float matchWidthOrHeight() const { return match_; }
    // Clamped to 0..1.
    void SetMatchWidthOrHeight(float match);
    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float factor);
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float pixels);

    // The factor for a screen of that size.
    float ScaleFactorFor(Vector2 screenSize) const;
    // Applies the factor for the current screen to the canvas on the object.
    void Handle();

    bool RequiresRectTransform() const override { return true; }
    // Enabled scalers, in the order they were enabled.
    static const std::vector<CanvasScaler*>& Enabled();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Vector2 referenceResolution_{800, 600};
    float match_ = 0;
    float scaleFactor_ = 1;
    float referencePixelsPerUnit_ = 100;
};

}  // namespace engine
