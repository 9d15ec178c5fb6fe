#pragma once
// GlideExtend: motion paths the tween library lacks. Every tween drives a progress value from 0
// to 1 over `duration` with the library's default ease, on real time, writes the position at
// every step and returns the tween (nullptr, after an error or warning line, when it refuses
// its input).
//
//   DOBezier3 / DOLocalBezier3   the quadratic Bézier curve of 3 points' x and y (z is 0)
//   DOBezier4 / DOLocalBezier4   the cubic Bézier curve of 4 points' x and y (z is 0)
//   DOArchimedes                 a spiral into `circleCenter`, reaching it at the end; from the
//                                centre itself (radius 0) the object stays on the centre
//   DOCatmullRom                 a cardinal spline through the points (a single point: there)
//   DOStepPath                   the library's path tween of the local position, calling
//                                `stepHander` at every waypoint change
//
// Fewer control points than a Bézier needs, or no points at all for DOCatmullRom and
// DOStepPath, log an error and start nothing. NaN or infinite inputs are refused with a warning.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/tween/Tween.h"

namespace engine {
class Transform;
}

namespace host {

class GlideExtend {
public:
    using TweenPtr = std::shared_ptr<engine::Tween>;
    using Points = std::vector<engine::Vector3>;

    static TweenPtr DOBezier3(engine::Transform& transform, const Points& controlPoints,
                              float duration);
    static TweenPtr DOLocalBezier3(engine::Transform& transform, const Points& controlPoints,
                                   float duration);
    static TweenPtr DOBezier4(engine::Transform& transform, const Points& controlPoints,
                              float duration);
    static TweenPtr DOLocalBezier4(engine::Transform& transform, const Points& controlPoints,
                                   float duration);
    static TweenPtr DOArchimedes(engine::Transform& transform, engine::Vector3 circleCenter,
                                 float speed, float duration);
    static TweenPtr DOCatmullRom(engine::Transform& transform, const Points& controlPoints,
                                 float tension, float duration);
    static TweenPtr DOStepPath(engine::Transform& transform, const Points& path, float time,
                               std::function<void()> stepHander, engine::PathType pathType,
                               engine::PathMode pathMode, int resolution,
                               std::optional<engine::Color> gizmoColor = std::nullopt);

    // (1 − t)²·a + 2t(1 − t)·b + t²·c
    static engine::Vector3 bezierat3(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c,
                                     float t);
    // (1 − t)³·a + 3t(1 − t)²·b + 3t²(1 − t)·c + t³·d
    static engine::Vector3 bezierat4(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c,
                                     engine::Vector3 d, float t);
    // The spiral's point at progress t: the angle (radius × t × speed + startAngle) degrees at
    // the distance radius − radius × t from the centre, z 0.
    static engine::Vector3 archimedes(engine::Vector3 center, float radius, float startAngle,
                                      float speed, float t);
    // The cubic Hermite curve from p1 to p2 with tangents c·(p2 − p0) and c·(p3 − p1),
    // c = (1 − tension) / 2.
    static engine::Vector3 cardinalSplineAt(engine::Vector3 p0, engine::Vector3 p1,
                                            engine::Vector3 p2, engine::Vector3 p3, float tension,
                                            float t);
    // The point at `index` clamped to the list (the zero vector for an empty list).
    static engine::Vector3 getControlPointAtIndex(const Points& controlPoints, int index);
    // The spline's point at progress t through all of `controlPoints` (DOCatmullRom's motion).
    static engine::Vector3 catmullRomAt(const Points& controlPoints, float tension, float t);
};

}  // namespace host
