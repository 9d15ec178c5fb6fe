/*
 * Derives a rectangle and a local position from the stored anchors, pivot, size delta and anchored
 * position. Nothing derived is cached: rect() asks a rectangle parent for its own rect(), and so
 * on upwards, so a change higher up shows at the next read. The local position, offset and axis
 * size setters work backwards to the stored values that make the matching getter return what was
 * asked.
 */
#include "engine/scene/RectTransform.h"

namespace engine {

Rect RectTransform::ParentRect() const {
    // The static_cast below depends on this isRect() test.
    if (parent() == nullptr || !parent()->isRect()) return {};
    return static_cast<const RectTransform*>(parent())->rect();
}

Vector2 RectTransform::AnchorReference() const {
    const Rect area = ParentRect();
    const Vector2 anchor{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
                         anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    // With a parent 200 wide and pivoted at its centre, area.x is -100; anchors 0 and 1 with pivot
    // 0.5 give the reference x = -100 + 200 * 0.5 = 0.
    return {area.x + area.width * anchor.x, area.y + area.height * anchor.y};
}

Vector3 RectTransform::localPosition() const {
    const Vector2 reference = AnchorReference();
    return {reference.x + anchoredPosition_.x, reference.y + anchoredPosition_.y, z_};
}

void RectTransform::SetLocalPosition(Vector3 position) {
    if (!AcceptFinite(position, "SetLocalPosition", name())) return;
    // Subtracts what localPosition() adds, so the stored result depends on the parent's rectangle,
    // the anchors and the pivot at this moment; set those first.
    const Vector2 reference = AnchorReference();
    anchoredPosition_ = {position.x - reference.x, position.y - reference.y};
    z_ = position.z;
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    if (AcceptFinite(position, "SetAnchoredPosition", name())) anchoredPosition_ = position;
}

void RectTransform::SetSizeDelta(Vector2 size) {
    if (AcceptFinite(size, "SetSizeDelta", name())) sizeDelta_ = size;
}

// Changing anchors or the pivot keeps the anchored position and size, as set in code.
void RectTransform::SetAnchorMin(Vector2 anchor) {
    if (AcceptFinite(anchor, "SetAnchorMin", name())) anchorMin_ = anchor;
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    if (AcceptFinite(anchor, "SetAnchorMax", name())) anchorMax_ = anchor;
}

void RectTransform::SetPivot(Vector2 pivot) {
    if (AcceptFinite(pivot, "SetPivot", name())) pivot_ = pivot;
}

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition_ - Vector2{sizeDelta_.x * pivot_.x, sizeDelta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition_ +
           Vector2{sizeDelta_.x * (1 - pivot_.x), sizeDelta_.y * (1 - pivot_.y)};
}

// Moving one corner keeps the other: the size and the anchored position both change.
void RectTransform::SetOffsetMin(Vector2 offset) {
    if (!AcceptFinite(offset, "SetOffsetMin", name())) return;
    const Vector2 change = offset - offsetMin();
    // From size 100, pivot 0.5 and position 0, moving offsetMin.x from -50 to -30 gives size 80
    // and position 10, so offsetMax.x is still 10 + 40 = 50.
    sizeDelta_ = sizeDelta_ - change;
    anchoredPosition_ =
        anchoredPosition_ + Vector2{change.x * (1 - pivot_.x), change.y * (1 - pivot_.y)};
}

void RectTransform::SetOffsetMax(Vector2 offset) {
    if (!AcceptFinite(offset, "SetOffsetMax", name())) return;
    const Vector2 change = offset - offsetMax();
    // The pivot moves by its own fraction of the growth, which leaves offsetMin as it was.
    sizeDelta_ = sizeDelta_ + change;
    anchoredPosition_ = anchoredPosition_ + Vector2{change.x * pivot_.x, change.y * pivot_.y};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    if (!AcceptFinite(size, "SetSizeWithCurrentAnchors", name())) return;
    const Rect area = ParentRect();
    if (axis == Axis::Horizontal) {
        // rect() adds the anchor span back. Anchors 0 and 1 in a parent 200 wide with size 150
        // store -50; if the parent later grows to 300, the width becomes 250.
        sizeDelta_.x = size - (anchorMax_.x - anchorMin_.x) * area.width;
    } else {
        sizeDelta_.y = size - (anchorMax_.y - anchorMin_.y) * area.height;
    }
}

Rect RectTransform::rect() const {
    const Rect area = ParentRect();
    const float width = sizeDelta_.x + (anchorMax_.x - anchorMin_.x) * area.width;
    const float height = sizeDelta_.y + (anchorMax_.y - anchorMin_.y) * area.height;
    return {-pivot_.x * width, -pivot_.y * height, width, height};
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    return {Vector3{r.x, r.y, 0}, Vector3{r.x, r.y + r.height, 0},
            Vector3{r.x + r.width, r.y + r.height, 0}, Vector3{r.x + r.width, r.y, 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    std::array<Vector3, 4> corners = GetLocalCorners();
    for (Vector3& corner : corners)
        corner = TransformPoint(corner);
    return corners;
}

}  // namespace engine
