#pragma once
// Scrollbar and ScrollRect (the scroll view).
//
// Scrollbar: value (0..1), size (the handle's share of the bar, 0..1), direction, optional
// number of steps; dragging on the bar moves the value; value changes run onValueChanged. The
// handle rectangle's anchors follow value and size.
//
// ScrollRect: moves `content` inside `viewport` (its own rectangle when none) by drags,
// horizontally and/or vertically. normalizedPosition is 0..1 per axis (0: left / bottom edge
// of the content at the view's edge). Movement:
//   Unrestricted  the content goes wherever it is dragged
//   Elastic       past the edges it follows the drag with resistance and springs back
//                 (elasticity seconds) when released
//   Clamped       the content never leaves the view's edges
// With inertia the content keeps moving after a drag and slows down by decelerationRate per
// second; StopMovement ends that. Scroll bars, when set, show and set the position.
// Movement runs in LateUpdate on the unscaled frame time.
//
// NOT thread safe: main thread only.

#include "engine/base/Math.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class RectTransform;

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float value() const;
    // Clamped to 0..1 (and snapped to the steps); runs onValueChanged when it changes.
    void SetValue(float value);
    // The same without onValueChanged.
    void SetValueWithoutNotify(float value);
    float size() const { return size_; }
    void SetSize(float size);
    int numberOfSteps() const { return steps_; }
    void SetNumberOfSteps(int steps);
    Direction direction() const { return direction_; }
    void SetDirection(Direction direction);
    RectTransform* handleRect() const;
    void SetHandleRect(RectTransform* handle);
    UiValueEvent<float>& onValueChanged() { return onValueChanged_; }

    void OnPointerDown(PointerEventData& event) override;
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;

private:
    void Set(float value, bool notify);
    void UpdateVisuals() const;
    void MoveTo(Vector2 screenPoint);
    int axis() const;
    bool reversed() const;

    float value_ = 0;
    float size_ = 0.2f;
    int steps_ = 0;
    Direction direction_ = Direction::LeftToRight;
    Ref<RectTransform> handle_;
    UiValueEvent<float> onValueChanged_;
};

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    RectTransform* content() const;
    void SetContent(RectTransform* content);
    // The viewport, or the scroll view's own rectangle.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* viewport);
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    Scrollbar* horizontalScrollbar() const;
    void SetHorizontalScrollbar(Scrollbar* bar);
    Scrollbar* verticalScrollbar() const;
    void SetVerticalScrollbar(Scrollbar* bar);

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const { return NormalizedOn(0); }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedOn(value, 0); }
    float verticalNormalizedPosition() const { return NormalizedOn(1); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedOn(value, 1); }

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 velocity);
    void StopMovement() { velocity_ = {}; }
    bool isDragging() const { return dragging_; }
    // Runs with the normalised position whenever the content moves.
    UiValueEvent<Vector2>& onValueChanged() { return onValueChanged_; }

    void OnInitializePotentialDrag(PointerEventData& event) override { velocity_ = {}; }
    void OnBeginDrag(PointerEventData& event) override;
    void OnDrag(PointerEventData& event) override;
    void OnEndDrag(PointerEventData& event) override { dragging_ = false; }

    bool RequiresRectTransform() const override { return true; }

protected:
    void LateUpdate() override;

private:
    struct Box {
        Vector2 min, max;
    };
    Box ViewBounds() const;
    Box ContentBounds() const;
    // How far the content must move to be back inside the view after moving by delta.
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    float NormalizedOn(int axis) const;
    void SetNormalizedOn(float value, int axis);
    bool LocalCursor(const PointerEventData& event, Vector2& local) const;
    void UpdateScrollbars();

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    Ref<Scrollbar> horizontalBar_;
    Ref<Scrollbar> verticalBar_;
    int horizontalListener_ = 0;
    int verticalListener_ = 0;
    Vector2 velocity_{};
    bool dragging_ = false;
    Vector2 pointerStart_{};
    Vector2 contentStart_{};
    Vector2 previousPosition_{};
    bool hasPrevious_ = false;
    UiValueEvent<Vector2> onValueChanged_;
};

}  // namespace engine
