#pragma once
// RectTransform: the transform of interface objects. Its rectangle is placed relative to the
// parent's rectangle by anchors (0..1 of the parent's size) and a pivot (0..1 of its own size).
//
//   anchorMin / anchorMax  the corners of the anchor area in the parent's rectangle; equal
//                          anchors pin a point, different ones stretch with the parent
//   sizeDelta              the size added to the anchor area (the size itself when the anchors
//                          are equal)
//   anchoredPosition       the pivot's offset from the anchor reference point (the point of the
//                          anchor area at the pivot's fractions)
//   offsetMin / offsetMax  the lower-left and upper-right corners' offsets from their anchors
//
// The anchored position is what is stored, so a child keeps its place relative to its anchors
// when the parent's rectangle changes; localPosition() is derived from it (x and y) and keeps
// its own z. Without a rectangle parent the parent's rectangle counts as empty at the origin.
// Setters refuse NaN and infinite values with a warning.
//
// NOT thread safe: main thread only.

#include <array>

#include "engine/base/Math.h"
#include "engine/scene/Transform.h"

namespace engine {

class RectTransform final : public Transform {
public:
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 position);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 size);
    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 anchor);
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 anchor);
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 pivot);
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 offset);
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 offset);

    enum class Axis { Horizontal = 0, Vertical = 1 };
    // Sets the size along one axis, keeping the anchors (sizeDelta changes).
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    Vector3 localPosition() const override;
    void SetLocalPosition(Vector3 position) override;

    // The rectangle in local coordinates, relative to the pivot.
    Rect rect() const;
    // The rectangle's corners, lower-left, upper-left, upper-right, lower-right: in local
    // coordinates, and in world coordinates (through every parent's position, rotation and
    // scale; for an overlay canvas these are screen pixels).
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;
    bool isRect() const override { return true; }

private:
    friend class GameObject;
    RectTransform() = default;
    Vector2 AnchorReference() const;
    Rect ParentRect() const;

    Vector2 anchoredPosition_{};
    float z_ = 0;
    Vector2 sizeDelta_{100, 100};
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
