/*
 * Builds rotations from an axis and angle, from Euler angles or from a viewing direction, and
 * reads them back as degrees. Euler composes three AngleAxis turns, and EulerAngles undoes that by
 * reading entries of the equivalent rotation matrix. Input too short to normalise yields the
 * identity. WarnNonFinite is the logging half of the AcceptFinite template, which keeps the logger
 * out of the header.
 */
#include "engine/scene/Quaternion.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "engine/base/Log.h"

namespace engine {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
float Wrap360(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    if (wrapped >= 359.9995f) wrapped = 0;  // rounding just below a full turn reads as 0
    return wrapped;
}

}  // namespace

void WarnNonFinite(std::string_view setter, std::string_view object) {
    Log::Warning(std::string(setter) + ": refused a NaN or infinite value on '" +
                 std::string(object) + "'");
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    const Vector3 n = engine::Normalized(axis);
    if (n == Vector3{}) return {};
    const float half = degrees * kDegrees * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 degrees) {
    return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) *
           AngleAxis(degrees.z, {0, 0, 1});
}

Quaternion Quaternion::Normalized() const {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length < 1e-12f) return {};
    return {x / length, y / length, z / length, w / length};
}

// The rotation matrix of Ry * Rx * Rz has m12 = -sin x, m02 / m22 = tan y and m10 / m11 = tan z.
Vector3 Quaternion::EulerAngles() const {
    const Quaternion q = Normalized();
    const float m02 = 2 * (q.x * q.z + q.w * q.y);
    const float m12 = 2 * (q.y * q.z - q.w * q.x);
    const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const float m10 = 2 * (q.x * q.y + q.w * q.z);
    const float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    const float m20 = 2 * (q.x * q.z - q.w * q.y);
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    const float sx = std::clamp(-m12, -1.0f, 1.0f);
    const float ex = std::asin(sx);
    float ey, ez;
    if (std::abs(sx) > 0.99999f) {  // looking straight up or down: z folds into y
        // At x = 90 the entries used in the other branch vanish and only y - z can be recovered: y
        // = 30, z = 10 comes back as y = 20, z = 0. At x = -90 it is y + z.
        ey = std::atan2(-m20, m00);
        ez = 0;
    } else {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    }
    return {Wrap360(ex / kDegrees), Wrap360(ey / kDegrees), Wrap360(ez / kDegrees)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    const Vector3 f = engine::Normalized(forward);
    if (f == Vector3{}) return {};
    Vector3 r = engine::Normalized(Cross(upwards, f));
    if (r == Vector3{}) {  // up parallel to forward: any perpendicular right will do
        r = engine::Normalized(
            Cross(std::abs(f.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0}, f));
    }
    const Vector3 u = Cross(f, r);
    // Columns r, u, f of the rotation matrix to a quaternion.
    const float trace = r.x + u.y + f.z;
    Quaternion q;
    // Each branch divides by four times one component, picked to be well away from zero. A half
    // turn about y gives r.x = -1, u.y = 1, f.z = -1: the trace is -1, u.y is largest, s = sqrt(4)
    // * 2 = 4 and y = 1.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1) * 2;
        q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
    } else if (r.x > u.y && r.x > f.z) {
        const float s = std::sqrt(1 + r.x - u.y - f.z) * 2;
        q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
    } else if (u.y > f.z) {
        const float s = std::sqrt(1 + u.y - r.x - f.z) * 2;
        q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
    } else {
        const float s = std::sqrt(1 + f.z - r.x - u.y) * 2;
        q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
    }
    return q.Normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    const Quaternion na = a.Normalized(), nb = b.Normalized();
    // q and -q are the same rotation; abs treats them alike and keeps the result within 0 to 180.
    const float d = std::abs(na.x * nb.x + na.y * nb.y + na.z * nb.z + na.w * nb.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) / kDegrees;
}

}  // namespace engine
