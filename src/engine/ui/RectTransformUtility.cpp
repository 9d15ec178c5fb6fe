/*
 * Converts between screen points and rectangle coordinates. A screen point becomes a ray, the ray
 * is cut with the rectangle's plane, and the hit is taken into the rectangle's local space, so the
 * containment test stays a plain comparison even for a rotated rectangle. The other direction
 * projects world points and boxes the projected corners. Nothing is kept between calls.
 */
#include "engine/ui/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/RectTransform.h"
#include "engine/ui/Camera.h"

namespace engine {

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                              Vector2 screenPoint,
                                                              const Camera* camera,
                                                              Vector2& localPoint) {
    // Without a camera the ray runs straight along +z, so the hit keeps the x and y of the screen
    // point.
    Ray ray{{screenPoint.x, screenPoint.y, -1e6f}, {0, 0, 1}};
    if (camera != nullptr) ray = camera->ScreenPointToRay(screenPoint);
    const Vector3 normal = rect.forward();
    const Vector3 origin = rect.position();
    const float facing = Dot(ray.direction, normal);
    // A ray nearly parallel to the plane gives no usable hit, and the division below would blow
    // up. localPoint is left untouched then.
    if (std::abs(facing) < 1e-6f) return false;
    const float distance = Dot(origin - ray.origin, normal) / facing;
    const Vector3 local = rect.InverseTransformPoint(ray.GetPoint(distance));
    localPoint = {local.x, local.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect,
                                                        Vector2 screenPoint, const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    const Rect area = rect.rect();
    return local.x >= area.x && local.y >= area.y && local.x <= area.x + area.width &&
           local.y <= area.y + area.height;
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
    if (camera == nullptr) return {world.x, world.y};
    const Vector3 screen = camera->WorldToScreenPoint(world);
    return {screen.x, screen.y};
}

Rect RectTransformUtility::ScreenRect(const RectTransform& rect, const Camera* camera) {
    const auto corners = rect.GetWorldCorners();
    // Starting from a real corner, not from zero, keeps the box right when all corners lie on one
    // side of the origin.
    Vector2 lo = WorldToScreenPoint(camera, corners[0]), hi = lo;
    for (const Vector3& corner : corners) {
        const Vector2 p = WorldToScreenPoint(camera, corner);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace engine
