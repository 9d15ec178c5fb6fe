#pragma once
// Bounds: an axis-aligned box given by its centre and full size (the extents are half the size).

#include <algorithm>

#include "engine/base/Math.h"

namespace engine {

struct Bounds {
    Vector3 center;
    Vector3 size;

    Vector3 extents() const { return size * 0.5f; }
    Vector3 min() const { return center - extents(); }
    Vector3 max() const { return center + extents(); }
    // Points on the faces count as inside.
    bool Contains(Vector3 p) const {
        const Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y &&
               p.z <= hi.z;
    }
    bool Intersects(const Bounds& o) const {
        const Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
        return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z &&
               a1.z >= b0.z;
    }
    // Grows the box to hold `p`.
    void Encapsulate(Vector3 p) {
        const Vector3 lo = min(), hi = max();
        const Vector3 nlo{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        const Vector3 nhi{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        center = (nlo + nhi) * 0.5f;
        size = nhi - nlo;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace engine
