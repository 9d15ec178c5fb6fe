#pragma once
// The tweens of scene values, made and started in one call (namespace engine::tweens).
//
//   auto tw = tweens::LocalMove(*transform, {1, 2, 0}, 0.5f);
//   tw->SetEase(Ease::OutBack).SetLoops(2, LoopType::Yoyo).OnComplete([] { ... });
//
// Each factory names the object it writes as the tween's target, hands the tween to the
// TweenManager (it runs from the next frame step) and returns it. Non-finite end values,
// durations, points or strengths are refused: a warning "<factory>: refused a NaN or infinite
// <what>" and nullptr. A duration of 0 or less ends the tween at its first step.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Quaternion.h"
#include "engine/tween/Tween.h"

namespace engine {

class Transform;
class Material;
class CanvasGroup;

// A tween of a transform's local position, world position or local scale, written directly
// (the most common tween: no callable between the tween and the transform).
class TransformTween : public Tween {
public:
    enum class Property { LocalPosition, Position, LocalScale };
    TransformTween(Transform& target, Property property, Vector3 end, float duration);
    Property property() const { return property_; }
    Vector3 value() const { return value_; }
    Vector3 startValue() const { return start_; }
    Vector3 endValue() const { return end_; }

protected:
    void Startup() override;
    void Apply(float eased, int incrementalLoop) override;

private:
    Transform* transform_;
    Property property_;
    Vector3 start_{}, end_{}, value_{};
};

// A rotation tween of a transform's local rotation (see RotateMode).
class RotationTween : public Tween {
public:
    RotationTween(Transform& target, Vector3 endEuler, float duration, RotateMode mode);
    RotateMode mode() const { return mode_; }

protected:
    void Startup() override;
    void Apply(float eased, int incrementalLoop) override;

private:
    Transform* transform_;
    Vector3 end_;
    RotateMode mode_;
    Quaternion startLocal_{}, startWorld_{}, endLocal_{};
    Vector3 startEuler_{};
};

// The position of a transform along a path that starts where the object is when the tween
// starts and runs through the waypoints, at an even speed along its length. `resolution` is
// the number of samples per curved segment used to measure it (at least 1). The waypoint
// callback gets the index of the waypoint last passed (0: the start point) each time it
// changes, also at the first step.
class PathTween : public Tween {
public:
    PathTween(Transform& target, std::vector<Vector3> waypoints, float duration, PathType type,
              PathMode mode, int resolution, bool local);
    PathTween& OnWaypointChange(std::function<void(int)> callback) {
        onWaypoint_ = std::move(callback);
        return *this;
    }
    PathType pathType() const { return type_; }
    PathMode pathMode() const { return mode_; }
    // The path's points as the tween runs it (start point first; filled when it starts).
    const std::vector<Vector3>& points() const { return points_; }
    // The point at `distance` (0..1 of the length) along the path.
    Vector3 PointAt(float progress) const;

protected:
    void Startup() override;
    void Apply(float eased, int incrementalLoop) override;
    void ReleaseCallbacks() override {
        Tween::ReleaseCallbacks();
        onWaypoint_ = nullptr;
    }

private:
    Vector3 SegmentPoint(int segment, float t) const;

    Transform* transform_;
    std::vector<Vector3> waypoints_;
    std::vector<Vector3> points_;
    std::vector<float> segmentEnds_;  // cumulative length at the end of each segment
    PathType type_;
    PathMode mode_;
    int resolution_;
    bool local_;
    int waypoint_ = -1;
    std::function<void(int)> onWaypoint_;
};

// A shake of a transform's local position: `vibrato` jumps per second, each up to `strength`
// per axis in a direction that turns by 180 degrees give or take `randomness` degrees from the
// last; with `fadeOut` the jumps shrink to nothing; `snapping` rounds positions to whole
// units. It always ends on the start position.
class ShakeTween : public Tween {
public:
    ShakeTween(Transform& target, float duration, Vector3 strength, int vibrato, float randomness,
               bool snapping, bool fadeOut);
    // The offsets from the start position, one per jump (filled when the tween starts).
    const std::vector<Vector3>& offsets() const { return offsets_; }

protected:
    void Startup() override;
    void Apply(float eased, int incrementalLoop) override;

private:
    Transform* transform_;
    Vector3 strength_;
    int vibrato_;
    float randomness_;
    bool snapping_;
    bool fadeOut_;
    Vector3 start_{};
    std::vector<Vector3> offsets_;
};

namespace tweens {

std::shared_ptr<TransformTween> LocalMove(Transform& target, Vector3 end, float duration);
std::shared_ptr<TransformTween> Move(Transform& target, Vector3 end, float duration);
std::shared_ptr<TransformTween> LocalScale(Transform& target, Vector3 end, float duration);
std::shared_ptr<RotationTween> LocalRotate(Transform& target, Vector3 endEuler, float duration,
                                           RotateMode mode = RotateMode::Fast);
// The material's "_Color"; the tween ends when the material's last owner lets it go.
std::shared_ptr<ValueTween<Color>> MaterialColor(const std::shared_ptr<Material>& material,
                                                 Color end, float duration);
std::shared_ptr<ValueTween<float>> Alpha(CanvasGroup& group, float end, float duration);
std::shared_ptr<PathTween> Path(Transform& target, std::vector<Vector3> waypoints, float duration,
                                PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                                int resolution = 10, bool local = false);
std::shared_ptr<ShakeTween> ShakePosition(Transform& target, float duration, Vector3 strength,
                                          int vibrato = 10, float randomness = 90,
                                          bool snapping = false, bool fadeOut = true);
// A float (or int) from `from` to `to`, handed to `setter` at every step; no target.
std::shared_ptr<ValueTween<float>> Float(float from, float to, float duration,
                                         std::function<void(const float&)> setter);
std::shared_ptr<ValueTween<int>> Int(int from, int to, float duration,
                                     std::function<void(const int&)> setter);
// An empty sequence, started by the manager.
std::shared_ptr<Sequence> NewSequence();

// The finite-value guard of the factories (and of the script layer): logs the warning and
// returns false for NaN or infinite values.
bool CheckFinite(std::string_view where, std::string_view what, float value);
bool CheckFinite(std::string_view where, std::string_view what, Vector3 value);
bool CheckFinite(std::string_view where, std::string_view what, Color value);

}  // namespace tweens
}  // namespace engine
