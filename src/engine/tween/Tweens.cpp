/*
 * Makes tweens of scene values and computes what they write at each step. A factory checks its
 * numbers, builds the tween and hands it to TweenManager, so a refused call leaves nothing
 * running. From then on the base class drives it: Startup runs once after the delay and captures
 * the start state, then Apply turns eased progress into a value and writes it. The transform
 * tweens keep a raw pointer and use it unchecked, relying on the target set in their constructors
 * to end them once the object is destroyed.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Material.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

// Blends two rotations at a constant turning speed. Both must have unit length, since the dot
// product is used as the cosine of the angle between them.
Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping b changes the route but not the goal: a dot of
    // -0.5 becomes 0.5, and the angle to cover drops from 120 to 60 degrees.
    if (dot < 0) {  // the short way round
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // For nearly equal rotations sin(theta) approaches 0 and the divisions below would blow up. A
    // straight blend is close enough there, but it shortens the quaternion, hence the normalizing.
    if (dot > 0.9995f) {
        const Quaternion q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                           a.w + (b.w - a.w) * t};
        return q.Normalized();
    }
    const float theta = std::acos(std::min(dot, 1.0f));
    const float s = std::sin(theta);
    const float wa = std::sin((1 - t) * theta) / s;
    const float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

// The curve runs from p1 (t = 0) to p2 (t = 1); p0 and p3 only bend it. Its slope is (p2 - p0) / 2
// at p1 and (p3 - p1) / 2 at p2, so neighbouring segments join without a kink. For 0, 1, 2, 3 on
// one axis, t = 0.5 gives 1.5.
Vector3 CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                       (-a + 3 * b - 3 * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y),
            axis(p0.z, p1.z, p2.z, p3.z)};
}

void Refuse(std::string_view where, std::string_view what) {
    Log::Warning(std::string(where) + ": refused a NaN or infinite " + std::string(what));
}

// Keeps the concrete type, so that a caller can go on with calls the base class lacks, such as
// OnWaypointChange. Settings chained after the return still count, as the first step comes later.
template <typename T>
std::shared_ptr<T> Started(std::shared_ptr<T> tween) {
    TweenManager::Add(tween);
    return tween;
}

// The checks run before anything is built, and the first failure ends them, so a refused call logs
// one warning. `where` serves only that warning.
std::shared_ptr<TransformTween> MakeTransformTween(std::string_view where, Transform& target,
                                                   TransformTween::Property property, Vector3 end,
                                                   float duration) {
    if (!tweens::CheckFinite(where, "end value", end) ||
        !tweens::CheckFinite(where, "duration", duration))
        return nullptr;
    return Started(std::make_shared<TransformTween>(target, property, end, duration));
}

}  // namespace

// --- TransformTween

TransformTween::TransformTween(Transform& target, Property property, Vector3 end, float duration)
    : Tween(duration), transform_(&target), property_(property), end_(end) {
    SetTarget(Ref<Object>(&target));
}

// Reads the transform when the delay has passed, not when the tween was made, so movement during
// the delay is kept. Setting value_ lets value() read the start before the first Apply.
void TransformTween::Startup() {
    switch (property_) {
        case Property::LocalPosition:
            start_ = transform_->localPosition();
            break;
        case Property::Position:
            start_ = transform_->position();
            break;
        case Property::LocalScale:
            start_ = transform_->localScale();
            break;
    }
    value_ = start_;
}

void TransformTween::Apply(float eased, int incrementalLoop) {
    // Loop 0 needs no shift, so the common case skips that work. Later loops move both ends by
    // whole changes: from 2 to 5, loop 1 runs from 5 to 8 and gives 6.5 at eased 0.5.
    if (incrementalLoop == 0) {
        value_ = TweenLerp(start_, end_, eased);
    } else {
        value_ = TweenLerp(TweenShift(start_, end_, incrementalLoop),
                           TweenShift(start_, end_, incrementalLoop + 1), eased);
    }
    switch (property_) {
        case Property::LocalPosition:
            transform_->SetLocalPosition(value_);
            break;
        case Property::Position:
            transform_->SetPosition(value_);
            break;
        case Property::LocalScale:
            transform_->SetLocalScale(value_);
            break;
    }
}

// --- RotationTween

RotationTween::RotationTween(Transform& target, Vector3 endEuler, float duration, RotateMode mode)
    : Tween(duration), transform_(&target), end_(endEuler), mode_(mode) {
    SetTarget(Ref<Object>(&target));
}

// Captures the start in every form, as each mode uses its own: Fast and LocalAxisAdd the local
// rotation, WorldAxisAdd the world rotation, FastBeyond360 the Euler angles.
void RotationTween::Startup() {
    startLocal_ = transform_->localRotation();
    startWorld_ = transform_->rotation();
    startEuler_ = transform_->localEulerAngles();
    endLocal_ = Quaternion::Euler(end_);
}

void RotationTween::Apply(float eased, int incrementalLoop) {
    // Progress counted in whole changes: loop 2 at eased 0.25 gives 2.25, which turns an added 90
    // degrees into 202.5.
    const float p = eased + static_cast<float>(incrementalLoop);
    switch (mode_) {
        case RotateMode::Fast:
            // Incremental loops of a fast rotation have no whole change to add: each loop
            // reaches the same target.
            transform_->SetLocalRotation(Slerp(startLocal_, endLocal_, eased));
            break;
        // Blends the angles as plain numbers, because a quaternion cannot tell 720 degrees from 0
        // and would lose the full turns.
        case RotateMode::FastBeyond360:
            transform_->SetLocalEulerAngles(TweenLerp(startEuler_, end_, p));
            break;
        // The side of the product picks the axes: the added turn on the right acts about the
        // object's own axes, on the left (below) about the world's. Both start from the captured
        // rotation rather than the current one, so rounding errors do not pile up over the steps.
        case RotateMode::LocalAxisAdd:
            transform_->SetLocalRotation(startLocal_ * Quaternion::Euler(end_ * p));
            break;
        case RotateMode::WorldAxisAdd:
            transform_->SetRotation(Quaternion::Euler(end_ * p) * startWorld_);
            break;
    }
}

// --- PathTween

PathTween::PathTween(Transform& target, std::vector<Vector3> waypoints, float duration,
                     PathType type, PathMode mode, int resolution, bool local)
    : Tween(duration),
      transform_(&target),
      waypoints_(std::move(waypoints)),
      type_(type),
      mode_(mode),
      resolution_(std::max(resolution, 1)),
      local_(local) {
    SetTarget(Ref<Object>(&target));
}

// Segment i runs from points_[i] to points_[i + 1]. At the path's ends the missing neighbours are
// replaced by the end point itself: with 3 points, segment 1 uses points 0, 1, 2 and 2. points_
// must not be empty.
Vector3 PathTween::SegmentPoint(int segment, float t) const {
    const int n = static_cast<int>(points_.size());
    const Vector3 p1 = points_[segment];
    const Vector3 p2 = points_[std::min(segment + 1, n - 1)];
    if (type_ == PathType::Linear) return TweenLerp(p1, p2, t);
    const Vector3 p0 = points_[std::max(segment - 1, 0)];
    const Vector3 p3 = points_[std::min(segment + 2, n - 1)];
    return CatmullRom(p0, p1, p2, p3, t);
}

// Builds the point list, then the running length at each segment's end; points at 0, 3 and 10 on a
// line give ends 3 and 10. The points must be complete before the measuring loop, since
// SegmentPoint reads them.
void PathTween::Startup() {
    points_.clear();
    points_.reserve(waypoints_.size() + 1);
    points_.push_back(local_ ? transform_->localPosition() : transform_->position());
    points_.insert(points_.end(), waypoints_.begin(), waypoints_.end());
    segmentEnds_.clear();
    float total = 0;
    const int segments = static_cast<int>(points_.size()) - 1;
    // One sample measures a straight segment exactly; a curve is measured as a chain of short
    // chords, so more samples come closer to its true length.
    const int samples = type_ == PathType::Linear ? 1 : resolution_;
    for (int s = 0; s < segments; ++s) {
        Vector3 last = points_[s];
        for (int k = 1; k <= samples; ++k) {
            const Vector3 p = SegmentPoint(s, static_cast<float>(k) / samples);
            total += (p - last).Length();
            last = p;
        }
        segmentEnds_.push_back(total);
    }
}

// Turns a share of the total length into a point. Before the start there are no points and the
// result is the zero vector; without waypoints it is the start point, and for a path of no length
// the last point.
Vector3 PathTween::PointAt(float progress) const {
    if (points_.empty()) return {};
    if (segmentEnds_.empty()) return points_.front();
    const float total = segmentEnds_.back();
    if (total <= 0) return points_.back();
    // The clamp holds overshooting eases at the path's ends: an eased 1.1 stays on the last point.
    const float distance = std::clamp(progress, 0.0f, 1.0f) * total;
    // Finds the first segment that ends at or beyond the distance. With ends 3 and 10, progress
    // 0.5 is distance 5: segment 1, 2 of its 7 units in, so t is about 0.29.
    const auto at = std::lower_bound(segmentEnds_.begin(), segmentEnds_.end(), distance);
    const int segment = std::min(static_cast<int>(at - segmentEnds_.begin()),
                                 static_cast<int>(segmentEnds_.size()) - 1);
    const float begin = segment == 0 ? 0 : segmentEnds_[segment - 1];
    const float length = segmentEnds_[segment] - begin;
    // A segment has no length when two points coincide; t = 1 then avoids dividing by zero.
    const float t = length > 0 ? (distance - begin) / length : 1;
    return SegmentPoint(segment, t);
}

// The loop number is ignored, so incremental loops run the same path again. The position is
// written before the waypoint callback, which therefore sees the object already moved.
void PathTween::Apply(float eased, int) {
    if (points_.empty()) return;
    const Vector3 p = PointAt(eased);
    if (local_) {
        transform_->SetLocalPosition(p);
    } else {
        transform_->SetPosition(p);
    }
    // The waypoint last passed: the number of segment ends behind the distance covered.
    int waypoint = 0;
    // Counts the segment ends reached; the tiny factor lets a distance that rounding left just
    // short of an end still count. With ends 3 and 10, distance 5 gives waypoint 1. A path of no
    // length stays at 0 until the progress reaches 1.
    if (!segmentEnds_.empty() && segmentEnds_.back() > 0) {
        const float distance = std::clamp(eased, 0.0f, 1.0f) * segmentEnds_.back();
        waypoint = static_cast<int>(
            std::upper_bound(segmentEnds_.begin(), segmentEnds_.end(), distance * (1 + 1e-6f)) -
            segmentEnds_.begin());
        if (eased >= 1) waypoint = static_cast<int>(segmentEnds_.size());
    } else if (eased >= 1) {
        waypoint = static_cast<int>(points_.size()) - 1;
    }
    // waypoint_ begins at -1, so the first step reports too, and an index that falls (a yoyo or a
    // restart) is reported as well. It is stored before the call so that an Apply reached from
    // inside the callback compares with the new index.
    if (waypoint != waypoint_) {
        waypoint_ = waypoint;
        if (onWaypoint_) onWaypoint_(waypoint);
    }
}

// --- ShakeTween

ShakeTween::ShakeTween(Transform& target, float duration, Vector3 strength, int vibrato,
                       float randomness, bool snapping, bool fadeOut)
    : Tween(duration),
      transform_(&target),
      strength_(strength),
      vibrato_(std::max(vibrato, 1)),
      randomness_(std::clamp(randomness, 0.0f, 180.0f)),
      snapping_(snapping),
      fadeOut_(fadeOut) {
    SetTarget(Ref<Object>(&target));
    // Linear gives each jump the same share of the time; a later SetEase can still replace it.
    ease_ = Ease::Linear;
}

// Draws all offsets up front. The order of the random draws is part of the result: changing it
// changes the shake that a given seed yields.
void ShakeTween::Startup() {
    start_ = transform_->localPosition();
    // At least 2 jumps: one real offset and the way home, which also keeps the divisor jumps - 1
    // above 0. A vibrato of 10 over 0.5 seconds gives 5 jumps, whose first four fade as 1, 0.75,
    // 0.5 and 0.25.
    const int jumps = std::max(2, static_cast<int>(std::lround(vibrato_ * duration())));
    offsets_.clear();
    offsets_.reserve(jumps);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto& random = TweenManager::Random();
    float angle = (unit(random) + 1) * 180.0f;
    for (int i = 0; i < jumps - 1; ++i) {
        // With randomness 90 the turn lies between 90 and 270 degrees; with 0 each jump heads
        // exactly opposite to the last in the xy plane.
        if (i > 0) angle += 180.0f + unit(random) * randomness_;
        const float rad = angle * kPi / 180.0f;
        const float fade = fadeOut_ ? 1.0f - static_cast<float>(i) / (jumps - 1) : 1.0f;
        // The cosine and sine alone have length 1, so the vector being normalized is never zero.
        const Vector3 direction = Normalized({std::cos(rad), std::sin(rad), unit(random)});
        Vector3 offset = Scaled(direction, strength_) * fade;
        if (snapping_) offset = {std::round(offset.x), std::round(offset.y), std::round(offset.z)};
        offsets_.push_back(offset);
    }
    offsets_.push_back({});  // back home
}

// Each jump slides from the previous offset to its own, the first from the start position. With 5
// jumps, eased 0.5 gives 2.5: halfway from offset 1 to offset 2.
void ShakeTween::Apply(float eased, int) {
    const int jumps = static_cast<int>(offsets_.size());
    if (jumps == 0) return;
    const float at = std::clamp(eased, 0.0f, 1.0f) * jumps;
    // At full progress `at` equals the jump count, one past the last offset, so the index is held
    // back and t becomes 1.
    const int index = std::min(static_cast<int>(at), jumps - 1);
    const float t = eased >= 1 ? 1.0f : at - static_cast<float>(index);
    const Vector3 from = index == 0 ? Vector3{} : offsets_[index - 1];
    Vector3 p = start_ + TweenLerp(from, offsets_[index], t);
    // Sliding between whole offsets passes through fractions, so the sum is rounded again.
    if (snapping_) p = {std::round(p.x), std::round(p.y), std::round(p.z)};
    transform_->SetLocalPosition(p);
}

// --- factories

namespace tweens {

bool CheckFinite(std::string_view where, std::string_view what, float value) {
    if (std::isfinite(value)) return true;
    Refuse(where, what);
    return false;
}
bool CheckFinite(std::string_view where, std::string_view what, Vector3 value) {
    if (IsFinite(value)) return true;
    Refuse(where, what);
    return false;
}
bool CheckFinite(std::string_view where, std::string_view what, Color value) {
    if (IsFinite(value)) return true;
    Refuse(where, what);
    return false;
}

std::shared_ptr<TransformTween> LocalMove(Transform& target, Vector3 end, float duration) {
    return MakeTransformTween("LocalMove", target, TransformTween::Property::LocalPosition, end,
                              duration);
}

std::shared_ptr<TransformTween> Move(Transform& target, Vector3 end, float duration) {
    return MakeTransformTween("Move", target, TransformTween::Property::Position, end, duration);
}

std::shared_ptr<TransformTween> LocalScale(Transform& target, Vector3 end, float duration) {
    return MakeTransformTween("LocalScale", target, TransformTween::Property::LocalScale, end,
                              duration);
}

// `endEuler` is the rotation to reach for Fast and FastBeyond360, but the amount to add for the
// two axis modes.
std::shared_ptr<RotationTween> LocalRotate(Transform& target, Vector3 endEuler, float duration,
                                           RotateMode mode) {
    if (!CheckFinite("LocalRotate", "end value", endEuler) ||
        !CheckFinite("LocalRotate", "duration", duration))
        return nullptr;
    return Started(std::make_shared<RotationTween>(target, endEuler, duration, mode));
}

std::shared_ptr<ValueTween<Color>> MaterialColor(const std::shared_ptr<Material>& material,
                                                 Color end, float duration) {
    // A null material gives nullptr without a warning, unlike a refused number.
    if (!material) return nullptr;
    if (!CheckFinite("MaterialColor", "end value", end) ||
        !CheckFinite("MaterialColor", "duration", duration))
        return nullptr;
    // Held weakly: the tween must not keep a material alive that its owners dropped.
    std::weak_ptr<Material> weak = material;
    // Each access locks the material anew, which keeps it alive for the length of that one call
    // only.
    auto tween = std::make_shared<ValueTween<Color>>(
        [weak] {
            auto m = weak.lock();
            return m ? m->color() : Color{};
        },
        [weak](const Color& c) {
            if (auto m = weak.lock()) m->SetColor(c);
        },
        end, duration);
    tween->SetTarget(std::weak_ptr<const void>(material));
    return Started(std::move(tween));
}

std::shared_ptr<ValueTween<float>> Alpha(CanvasGroup& group, float end, float duration) {
    if (!CheckFinite("Alpha", "end value", end) || !CheckFinite("Alpha", "duration", duration))
        return nullptr;
    CanvasGroup* g = &group;
    auto tween = std::make_shared<ValueTween<float>>(
        [g] { return g->alpha(); }, [g](const float& a) { g->SetAlpha(a); }, end, duration);
    // The lambdas hold a bare pointer, so this target is what stops them from being called after
    // the group is destroyed.
    tween->SetTarget(Ref<Object>(g));
    return Started(std::move(tween));
}

std::shared_ptr<PathTween> Path(Transform& target, std::vector<Vector3> waypoints, float duration,
                                PathType type, PathMode mode, int resolution, bool local) {
    if (!CheckFinite("Path", "duration", duration)) return nullptr;
    // One bad waypoint refuses the whole path. An empty list is accepted: the tween then holds the
    // object at its start point.
    for (const Vector3& p : waypoints) {
        if (!CheckFinite("Path", "waypoint", p)) return nullptr;
    }
    return Started(std::make_shared<PathTween>(target, std::move(waypoints), duration, type, mode,
                                               resolution, local));
}

// Only the floating-point settings are checked here; a vibrato below 1 or a randomness outside 0
// to 180 is brought into range by the constructor.
std::shared_ptr<ShakeTween> ShakePosition(Transform& target, float duration, Vector3 strength,
                                          int vibrato, float randomness, bool snapping,
                                          bool fadeOut) {
    if (!CheckFinite("ShakePosition", "duration", duration) ||
        !CheckFinite("ShakePosition", "strength", strength) ||
        !CheckFinite("ShakePosition", "randomness", randomness))
        return nullptr;
    return Started(std::make_shared<ShakeTween>(target, duration, strength, vibrato, randomness,
                                                snapping, fadeOut));
}

// With no getter the start must come from From. With no target either, nothing ends the tween
// early except a kill, so whatever the setter refers to must outlive it.
std::shared_ptr<ValueTween<float>> Float(float from, float to, float duration,
                                         std::function<void(const float&)> setter) {
    if (!CheckFinite("Float", "start value", from) || !CheckFinite("Float", "end value", to) ||
        !CheckFinite("Float", "duration", duration))
        return nullptr;
    auto tween = std::make_shared<ValueTween<float>>(nullptr, std::move(setter), to, duration);
    tween->From(from);
    return Started(std::move(tween));
}

// Only the duration can be non-finite here. Steps are rounded to the nearest integer: 0 to 3 at
// eased 0.5 hands over 2.
std::shared_ptr<ValueTween<int>> Int(int from, int to, float duration,
                                     std::function<void(const int&)> setter) {
    if (!CheckFinite("Int", "duration", duration)) return nullptr;
    auto tween = std::make_shared<ValueTween<int>>(nullptr, std::move(setter), to, duration);
    tween->From(from);
    return Started(std::move(tween));
}

// Since the manager steps it from the next frame step on, items must be appended before then,
// unless a delay or a pause holds the start back.
std::shared_ptr<Sequence> NewSequence() {
    return Started(std::make_shared<Sequence>());
}

}  // namespace tweens
}  // namespace engine
