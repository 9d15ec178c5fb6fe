/*
 * Creates tweens that move a transform along Bezier curves, an inward spiral, a spline or a
 * waypoint path. The DO methods check their input and return null when it is unusable. Apart from
 * DOStepPath, which uses the engine's path tween, they hand a position function to Progress, which
 * calls it at each step with the progress and writes the result. The curve functions are pure, so
 * they can be used without a tween.
 */
#include "host/widgets/GlideExtend.h"

#include <cmath>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tweens.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"

namespace host {
namespace {

using engine::Transform;
using engine::Vector3;

constexpr float kPi = 3.14159265358979f;

// Stops at the first bad point. An empty list passes, so callers have to check the count
// themselves.
bool FinitePoints(const char* where, const GlideExtend::Points& points) {
    for (const Vector3& p : points) {
        if (!engine::tweens::CheckFinite(where, "point", p)) return false;
    }
    return true;
}

// A progress tween (0 to 1, default ease, real time) whose every step writes `at(progress)` to
// the transform's world or local position. `at` is called with the transform so that motions
// that measure where the object starts can do it at the first step.
template <typename F>
GlideExtend::TweenPtr Progress(const char* where, Transform& transform, float duration, bool local,
                               F at) {
    if (!engine::tweens::CheckFinite(where, "duration", duration)) return nullptr;
    Transform* t = &transform;
    // The lambda is mutable because `at` may carry state from step to step, as the spiral in
    // DOArchimedes does.
    auto tween = engine::tweens::Float(0, 1, duration, [t, local, at](const float& p) mutable {
        const Vector3 position = at(*t, p);
        if (local) {
            t->SetLocalPosition(position);
        } else {
            t->SetPosition(position);
        }
    });
    if (!tween) return nullptr;
    tween->SetUpdate(true).SetTarget(engine::Ref<engine::Object>(t));
    return tween;
}

GlideExtend::TweenPtr Bezier(const char* where, Transform& transform,
                             const GlideExtend::Points& points, std::size_t needed, float duration,
                             bool local) {
    // Surplus points do not count as an error: they are checked for finite values but have no
    // effect on the curve.
    if (points.size() < needed) {
        _l::e("GlideExtend.{0}: needs {1} control points, got {2}", where, needed, points.size());
        return nullptr;
    }
    if (!FinitePoints(where, points)) return nullptr;
    // The curve lies in the plane z = 0, whatever z the control points have.
    auto flat = [](Vector3 v) { return Vector3{v.x, v.y, 0}; };
    const Vector3 a = flat(points[0]), b = flat(points[1]), c = flat(points[2]);
    const Vector3 d = needed > 3 ? flat(points[3]) : Vector3{};
    return Progress(where, transform, duration, local, [=](Transform&, float t) {
        return needed > 3 ? GlideExtend::bezierat4(a, b, c, d, t)
                          : GlideExtend::bezierat3(a, b, c, t);
    });
}

}  // namespace

// Quadratic Bezier: the weights sum to 1, and at t = 0.5 they are 0.25, 0.5 and 0.25. The curve
// starts at `a`, ends at `c` and is only pulled towards `b`.
Vector3 GlideExtend::bezierat3(Vector3 a, Vector3 b, Vector3 c, float t) {
    const float u = 1 - t;
    return a * (u * u) + b * (2 * t * u) + c * (t * t);
}

// Cubic Bezier; at t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125.
Vector3 GlideExtend::bezierat4(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float t) {
    const float u = 1 - t;
    return a * (u * u * u) + b * (3 * t * u * u) + c * (3 * t * t * u) + d * (t * t * t);
}

// The distance shrinks linearly to 0 at t = 1 while the angle grows by `speed` degrees per unit of
// radius covered. With radius 100, speed 3.6, start angle 0 and t = 0.5, the angle is 180 and the
// distance 50, so the point lies 50 to the left of the centre.
Vector3 GlideExtend::archimedes(Vector3 center, float radius, float startAngle, float speed,
                                float t) {
    const float angle = (radius * t * speed + startAngle) * kPi / 180.0f;
    const float distance = radius - radius * t;
    return {center.x + distance * std::cos(angle), center.y + distance * std::sin(angle), 0};
}

// Runs from `p1` at t = 0 to `p2` at t = 1; the outer points only shape the tangents. Tension 0
// scales the tangents by 0.5, and tension 1 removes them, leaving a straight line.
Vector3 GlideExtend::cardinalSplineAt(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float tension,
                                      float t) {
    const float c = (1 - tension) / 2;
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1;
    const float h10 = t3 - 2 * t2 + t;
    const float h01 = -2 * t3 + 3 * t2;
    const float h11 = t3 - t2;
    return p1 * h00 + (p2 - p0) * (h10 * c) + p2 * h01 + (p3 - p1) * (h11 * c);
}

// Indices outside the list are clamped to its ends, which gives the first and last spline segments
// the neighbours they lack.
Vector3 GlideExtend::getControlPointAtIndex(const Points& controlPoints, int index) {
    if (controlPoints.empty()) return {};
    const int last = static_cast<int>(controlPoints.size()) - 1;
    return controlPoints[static_cast<std::size_t>(index < 0 ? 0 : (index > last ? last : index))];
}

Vector3 GlideExtend::catmullRomAt(const Points& controlPoints, float tension, float t) {
    const int n = static_cast<int>(controlPoints.size());
    // One point has no segments (the segment length 1 / (n − 1) would be infinite).
    if (n < 2) return getControlPointAtIndex(controlPoints, 0);
    // Every segment gets an equal share of t, whatever its length. With four points and t = 0.5,
    // the share is 1/3, `i` is 1 and `local` is 0.5: halfway through the segment between points 1
    // and 2.
    const float deltaT = 1.0f / static_cast<float>(n - 1);
    const int i = static_cast<int>(std::floor(t / deltaT));
    const float local = (t - static_cast<float>(i) * deltaT) / deltaT;
    return cardinalSplineAt(getControlPointAtIndex(controlPoints, i - 1),
                            getControlPointAtIndex(controlPoints, i),
                            getControlPointAtIndex(controlPoints, i + 1),
                            getControlPointAtIndex(controlPoints, i + 2), tension, local);
}

// The points are world positions and the first is the start of the curve, so the object jumps
// there at the first step if it is elsewhere.
GlideExtend::TweenPtr GlideExtend::DOBezier3(Transform& transform, const Points& controlPoints,
                                             float duration) {
    return Bezier("DOBezier3", transform, controlPoints, 3, duration, false);
}

GlideExtend::TweenPtr GlideExtend::DOLocalBezier3(Transform& transform, const Points& controlPoints,
                                                  float duration) {
    return Bezier("DOLocalBezier3", transform, controlPoints, 3, duration, true);
}

GlideExtend::TweenPtr GlideExtend::DOBezier4(Transform& transform, const Points& controlPoints,
                                             float duration) {
    return Bezier("DOBezier4", transform, controlPoints, 4, duration, false);
}

GlideExtend::TweenPtr GlideExtend::DOLocalBezier4(Transform& transform, const Points& controlPoints,
                                                  float duration) {
    return Bezier("DOLocalBezier4", transform, controlPoints, 4, duration, true);
}

GlideExtend::TweenPtr GlideExtend::DOArchimedes(Transform& transform, Vector3 circleCenter,
                                                float speed, float duration) {
    if (!engine::tweens::CheckFinite("DOArchimedes", "centre", circleCenter) ||
        !engine::tweens::CheckFinite("DOArchimedes", "speed", speed))
        return nullptr;
    // Lives inside the tween's lambda, so each tween measures its own start.
    struct Spiral {
        bool measured = false;
        float radius = 0;
        float startAngle = 0;
    };
    return Progress("DOArchimedes", transform, duration, false,
                    [circleCenter, speed, s = Spiral{}](Transform& t, float p) mutable {
                        if (!s.measured) {
                            // Measured at the first step, from where the object is then.
                            s.measured = true;
                            const Vector3 from = t.position();
                            const float dx = from.x - circleCenter.x;
                            const float dy = from.y - circleCenter.y;
                            s.radius = std::sqrt(dx * dx + dy * dy);
                            const Vector3 dir = engine::Normalized(from - circleCenter);
                            // `dir` is normalised in three dimensions, so a difference in z makes
                            // its x and y part shorter than 1. Dividing by this length gives the
                            // cosine within the plane.
                            const float planar = std::sqrt(dir.x * dir.x + dir.y * dir.y);
                            // From the centre itself there is no direction: angle 0, radius 0.
                            if (planar > 0) {
                                // Rounding can push the quotient just past 1, for which acos would
                                // return NaN.
                                const float cosine =
                                    std::fmax(-1.0f, std::fmin(1.0f, dir.x / planar));
                                s.startAngle = std::acos(cosine) * 180.0f / kPi;
                                // acos only covers 0 to 180 degrees, so a start below the centre
                                // is mirrored: straight below, 90 becomes 270.
                                if (circleCenter.y > from.y) s.startAngle = 360 - s.startAngle;
                            }
                        }
                        return archimedes(circleCenter, s.radius, s.startAngle, speed, p);
                    });
}

GlideExtend::TweenPtr GlideExtend::DOCatmullRom(Transform& transform, const Points& controlPoints,
                                                float tension, float duration) {
    // Needs its own test because FinitePoints accepts an empty list.
    if (controlPoints.empty()) {
        _l::e("GlideExtend.DOCatmullRom: no control points");
        return nullptr;
    }
    if (!FinitePoints("DOCatmullRom", controlPoints) ||
        !engine::tweens::CheckFinite("DOCatmullRom", "tension", tension))
        return nullptr;
    // The lambda keeps its own copy of the points, so the caller's list may change or go away
    // while the tween runs.
    return Progress("DOCatmullRom", transform, duration, false,
                    [controlPoints, tension](Transform&, float t) {
                        return catmullRomAt(controlPoints, tension, t);
                    });
}

// The unnamed colour parameter is accepted but has no effect.
GlideExtend::TweenPtr GlideExtend::DOStepPath(Transform& transform, const Points& path, float time,
                                              std::function<void()> stepHander,
                                              engine::PathType pathType, engine::PathMode pathMode,
                                              int resolution, std::optional<engine::Color>) {
    if (path.empty()) {
        _l::e("GlideExtend.DOStepPath: no path points");
        return nullptr;
    }
    auto tween = engine::tweens::Path(transform, path, time, pathType, pathMode, resolution, true);
    if (!tween) return nullptr;
    tween->SetEase(engine::kDefaultEase).SetUpdate(true);
    // An empty handler is not attached at all; a set one is called without the waypoint index.
    if (stepHander) {
        tween->OnWaypointChange(
            [stepHander](int) { CallSafely("GlideExtend.DOStepPath", stepHander); });
    }
    return tween;
}

}  // namespace host
