#pragma once
// RectTransform: the transform of interface objects. Its rectangle is placed relative to the
// parent's rectangle by anchors (0..1 of the parent's size) and a pivot (0..1 of its own size).
// The anchored position is the pivot's offset from the anchor reference point; it is kept in the
// local position's x and y. Without a rectangle parent the parent's size counts as zero.
//
// NOT thread safe: main thread only.

#include "engine/base/Math.h"
#include "engine/scene/Transform.h"

namespace engine {

class RectTransform final : public Transform {
public:
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 position);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 size) { sizeDelta_ = size; }
    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 anchor);
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 anchor);
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 pivot);

    // The rectangle in local coordinates, relative to the pivot.
    Rect rect() const;
    bool isRect() const override { return true; }

private:
    friend class GameObject;
    RectTransform() = default;
    Vector2 AnchorReference() const;

    Vector2 sizeDelta_{100, 100};
    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
