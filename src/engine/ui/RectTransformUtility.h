#pragma once
// Conversions between screen points and rectangles. `camera` is the camera that sees the
// rectangle's canvas (Canvas::eventCamera); nullptr for an overlay canvas, whose world space is
// screen pixels. Screen points are pixels, origin bottom-left.
//
// NOT thread safe: main thread only.

#include "engine/base/Math.h"

namespace engine {

class Camera;
class RectTransform;

class RectTransformUtility {
public:
    // The point of the rectangle's plane under the screen point, in the rectangle's local
    // coordinates; false when the plane is seen edge-on (or the point misses it).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* camera, Vector2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                             const Camera* camera);
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
    // The screen rectangle that the rectangle's world corners cover.
    static Rect ScreenRect(const RectTransform& rect, const Camera* camera);
};

}  // namespace engine
