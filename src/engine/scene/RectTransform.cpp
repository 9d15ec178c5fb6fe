#include "engine/scene/RectTransform.h"

namespace engine {

Vector2 RectTransform::AnchorReference() const {
    const auto* parentRect = dynamic_cast<const RectTransform*>(parent());
    if (parentRect == nullptr) return {};
    const Rect area = parentRect->rect();
    const Vector2 anchor{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
                         anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    return {area.x + area.width * anchor.x, area.y + area.height * anchor.y};
}

Vector2 RectTransform::anchoredPosition() const {
    const Vector3 local = localPosition();
    const Vector2 reference = AnchorReference();
    return {local.x - reference.x, local.y - reference.y};
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    const Vector2 reference = AnchorReference();
    const Vector3 local = localPosition();
    SetLocalPosition({position.x + reference.x, position.y + reference.y, local.z});
}

// Changing anchors or the pivot keeps the anchored position and size, as set in code.
void RectTransform::SetAnchorMin(Vector2 anchor) {
    const Vector2 kept = anchoredPosition();
    anchorMin_ = anchor;
    SetAnchoredPosition(kept);
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    const Vector2 kept = anchoredPosition();
    anchorMax_ = anchor;
    SetAnchoredPosition(kept);
}

void RectTransform::SetPivot(Vector2 pivot) {
    const Vector2 kept = anchoredPosition();
    pivot_ = pivot;
    SetAnchoredPosition(kept);
}

Rect RectTransform::rect() const {
    Vector2 parentSize{};
    if (const auto* parentRect = dynamic_cast<const RectTransform*>(parent())) {
        const Rect area = parentRect->rect();
        parentSize = {area.width, area.height};
    }
    const float width = sizeDelta_.x + (anchorMax_.x - anchorMin_.x) * parentSize.x;
    const float height = sizeDelta_.y + (anchorMax_.y - anchorMin_.y) * parentSize.y;
    return {-pivot_.x * width, -pivot_.y * height, width, height};
}

}  // namespace engine
