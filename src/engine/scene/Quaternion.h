#pragma once
// Quaternion: a rotation. Euler angles are degrees applied Z first, then X, then Y (the order of
// the scene data and the scripts); EulerAngles() returns each angle in [0, 360).
// Also small vector helpers used by transforms, cameras and the interface toolkit.

#include <cmath>
#include <string_view>

#include "engine/base/Math.h"

namespace engine {

inline float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The zero vector stays zero.
inline Vector3 Normalized(Vector3 v) {
    const float length = v.Length();
    return length > 1e-12f ? v * (1.0f / length) : Vector3{};
}
inline Vector3 Scaled(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline bool IsFinite(float v) {
    return std::isfinite(v);
}
inline bool IsFinite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool IsFinite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(Color c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}
inline bool IsFinite(Rect r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

// The guard of the toolkit's setters: true when `value` is finite; otherwise logs the warning
// "<setter>: refused a NaN or infinite value on '<object>'" and returns false.
template <typename V>
bool AcceptFinite(const V& value, std::string_view setter, std::string_view object);
void WarnNonFinite(std::string_view setter, std::string_view object);

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static Quaternion identity() { return {}; }
    // Rotation by `degrees` about `axis` (normalised here; a zero axis gives the identity).
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    static Quaternion Euler(Vector3 degrees);
    static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
    // The rotation whose forward (+z) is `forward` and whose up is as close to `upwards` as it
    // can be. A zero forward gives the identity.
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards = {0, 1, 0});
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);

    Vector3 EulerAngles() const;
    Quaternion Normalized() const;

    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend Vector3 operator*(Quaternion q, Vector3 v) {
        const Vector3 u{q.x, q.y, q.z};
        const Vector3 t = Cross(u, v) * 2.0f;
        return v + t * q.w + Cross(u, t);
    }
    friend bool operator==(Quaternion, Quaternion) = default;
};

inline bool IsFinite(Quaternion q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

template <typename V>
bool AcceptFinite(const V& value, std::string_view setter, std::string_view object) {
    if (IsFinite(value)) return true;
    WarnNonFinite(setter, object);
    return false;
}

}  // namespace engine
