/*
 * Implements a scroll bar and a scroll view that drive each other. A drag or the per-frame
 * LateUpdate step proposes a content position, CalculateOffset tells how far it breaks the view's
 * edges, and SetContentAnchoredPosition applies the result, refreshes the bars and then notifies.
 * In the other direction a bar's value change reaches SetNormalizedOn through a listener. Bars are
 * refreshed without notification, which keeps the two from calling each other forever. Edges are
 * compared in the viewport's local space, and velocity_ carries the motion from a drag into the
 * frames after it.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/UiLoop.h"

namespace engine {
namespace {

// Gives null when there is no canvas above the component, and screen points are then treated as
// for an overlay canvas.
Camera* CameraOf(const Component& component) {
    Canvas* batch = Canvas::BatchOf(component.gameObject());
    return batch != nullptr ? batch->eventCamera() : nullptr;
}

// Turns the distance dragged past an edge into the smaller distance shown. It keeps the sign and
// stays below viewSize however far the drag goes: 100 past the edge of a 200 wide view gives (1 -
// 1 / 1.275) * 200, about 43. A view of size zero would divide by zero, so it returns early.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize == 0) return 0;
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// Critically damped spring towards `target` (the classic smooth-damp step).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The lower bound keeps omega finite when the smoothing time is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float exp = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step has passed the target. The output is put on the target and the speed
    // becomes zero, so the spring does not swing to the other side.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0;
    }
    return output;
}

float& On(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float On(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

}  // namespace

// --- Scrollbar ---

float Scrollbar::value() const {
    // Snapping happens on reading, and value_ keeps the raw position. With 5 steps a raw 0.3 reads
    // as round(1.2) / 4 = 0.25. Step counts of 0 and 1 mean a continuous bar and also keep the
    // divisor above zero.
    if (steps_ > 1) return std::round(value_ * (steps_ - 1)) / (steps_ - 1);
    return value_;
}

void Scrollbar::SetValue(float value) {
    Set(value, true);
}

void Scrollbar::SetValueWithoutNotify(float value) {
    Set(value, false);
}

void Scrollbar::Set(float value, bool notify) {
    if (!AcceptFinite(value, "Scrollbar::SetValue", name())) return;
    // The comparison uses the snapped value, so a move within one step is silent: with 5 steps,
    // going from 0.3 to 0.35 reads 0.25 both times. The handle is moved before the event, so
    // listeners see it in its new place.
    const float before = this->value();
    value_ = std::clamp(value, 0.0f, 1.0f);
    UpdateVisuals();
    if (notify && this->value() != before)
        onValueChanged_.Invoke("value change of the scroll bar '" + name() + "'", this->value());
}

void Scrollbar::SetSize(float size) {
    if (!AcceptFinite(size, "Scrollbar::SetSize", name())) return;
    size_ = std::clamp(size, 0.0f, 1.0f);
    UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int steps) {
    steps_ = std::max(steps, 0);
    UpdateVisuals();
}

void Scrollbar::SetDirection(Direction direction) {
    direction_ = direction;
    UpdateVisuals();
}

RectTransform* Scrollbar::handleRect() const {
    return handle_.get();
}

void Scrollbar::SetHandleRect(RectTransform* handle) {
    handle_ = handle;
    UpdateVisuals();
}

int Scrollbar::axis() const {
    return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
}

bool Scrollbar::reversed() const {
    return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
}

void Scrollbar::UpdateVisuals() const {
    RectTransform* handle = handle_.get();
    if (handle == nullptr) return;
    Vector2 anchorMin{0, 0}, anchorMax{1, 1};
    // The handle travels over the part of the bar it does not cover. Value 0.25 with size 0.2
    // gives anchors 0.2 to 0.4, or 0.6 to 0.8 when reversed. On the other axis the anchors span
    // the full bar.
    const float movement = value() * (1 - size_);
    float lo = movement, hi = movement + size_;
    if (reversed()) {
        lo = 1 - hi;
        hi = 1 - movement;
    }
    On(anchorMin, axis()) = lo;
    On(anchorMax, axis()) = hi;
    handle->SetAnchorMin(anchorMin);
    handle->SetAnchorMax(anchorMax);
}

void Scrollbar::MoveTo(Vector2 screenPoint) {
    const auto* bar = static_cast<const RectTransform*>(transform());
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*bar, screenPoint,
                                                                  CameraOf(*this), local))
        return;
    const Rect r = bar->rect();
    const int a = axis();
    const float length = a == 0 ? r.width : r.height;
    const float start = a == 0 ? r.x : r.y;
    const float room = length * (1 - size_);
    // A handle that fills the bar has nowhere to go, and the division below needs a positive room.
    if (room <= 0) return;
    // Half the handle's length is taken off so that the handle's centre lands under the pointer.
    // On a bar from -100 to 100 with size 0.2, room is 160 and a pointer at 0 gives (100 - 20) /
    // 160 = 0.5. SetValue clamps what falls outside 0..1.
    float v = (On(local, a) - start - length * size_ * 0.5f) / room;
    if (reversed()) v = 1 - v;
    SetValue(v);
}

void Scrollbar::OnPointerDown(PointerEventData& event) {
    Selectable::OnPointerDown(event);
    if (IsInteractable()) MoveTo(event.position);
}

void Scrollbar::OnBeginDrag(PointerEventData& event) {
    if (IsInteractable()) MoveTo(event.position);
}

void Scrollbar::OnDrag(PointerEventData& event) {
    if (IsInteractable()) MoveTo(event.position);
}

// --- ScrollRect ---

RectTransform* ScrollRect::content() const {
    return content_.get();
}

void ScrollRect::SetContent(RectTransform* content) {
    content_ = content;
    // Forgets the last recorded position, so the jump from the old content to the new one is not
    // taken for drag speed in LateUpdate.
    hasPrevious_ = false;
}

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* view = viewport_.get()) return view;
    return static_cast<RectTransform*>(transform());
}

void ScrollRect::SetViewport(RectTransform* viewport) {
    viewport_ = viewport;
}

Scrollbar* ScrollRect::horizontalScrollbar() const {
    return horizontalBar_.get();
}

Scrollbar* ScrollRect::verticalScrollbar() const {
    return verticalBar_.get();
}

void ScrollRect::SetHorizontalScrollbar(Scrollbar* bar) {
    // The listener id belongs to the old bar, so it has to be removed before horizontalBar_
    // changes; otherwise the old bar would go on scrolling this view.
    if (Scrollbar* old = horizontalBar_.get())
        old->onValueChanged().RemoveListener(horizontalListener_);
    horizontalBar_ = bar;
    if (bar != nullptr) {
        // The listener holds a Ref and tests it on each call, since the bar may outlive the scroll
        // view.
        Ref<ScrollRect> self(this);
        horizontalListener_ = bar->onValueChanged().AddListener([self](float v) {
            if (ScrollRect* view = self.get()) view->SetNormalizedOn(v, 0);
        });
    }
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* bar) {
    if (Scrollbar* old = verticalBar_.get())
        old->onValueChanged().RemoveListener(verticalListener_);
    verticalBar_ = bar;
    if (bar != nullptr) {
        Ref<ScrollRect> self(this);
        verticalListener_ = bar->onValueChanged().AddListener([self](float v) {
            if (ScrollRect* view = self.get()) view->SetNormalizedOn(v, 1);
        });
    }
}

void ScrollRect::SetVelocity(Vector2 velocity) {
    if (AcceptFinite(velocity, "ScrollRect::SetVelocity", name())) velocity_ = velocity;
}

ScrollRect::Box ScrollRect::ViewBounds() const {
    const Rect r = viewport()->rect();
    return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

// The content's corners in the viewport's space; a content smaller than the view is widened
// around its pivot, so it rests where its pivot puts it.
ScrollRect::Box ScrollRect::ContentBounds() const {
    const RectTransform* c = content();
    if (c == nullptr) return {};
    const RectTransform* view = viewport();
    Box box{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const Vector3& corner : c->GetWorldCorners()) {
        const Vector3 local = view->InverseTransformPoint(corner);
        box.min = {std::min(box.min.x, local.x), std::min(box.min.y, local.y)};
        box.max = {std::max(box.max.x, local.x), std::max(box.max.y, local.y)};
    }
    const Box v = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
        const float excess =
            (On(v.max, axis) - On(v.min, axis)) - (On(box.max, axis) - On(box.min, axis));
        // With a view of 100, a content of 60 and a pivot of 1, the excess of 40 all goes to the
        // min side, so the content rests against the max edge. Afterwards the box is at least as
        // large as the view, which CalculateOffset and NormalizedOn build on.
        if (excess > 0) {
            const float pivot = On(c->pivot(), axis);
            On(box.min, axis) -= excess * pivot;
            On(box.max, axis) += excess * (1 - pivot);
        }
    }
    return box;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{};
    // A zero offset means nothing to correct, so unrestricted movement gets neither springing nor
    // clamping.
    if (movementType == MovementType::Unrestricted || content() == nullptr) return offset;
    const Box v = ViewBounds();
    Box c = ContentBounds();
    if (horizontal) {
        c.min.x += delta.x;
        c.max.x += delta.x;
        // For a view of 0 to 100 and a content of 0 to 300, a delta of 20 opens a gap on the left
        // and gives -20, while a delta of -250 puts the right edge at 50 and gives 50. The left
        // edge is tested first here, the top edge first on the vertical axis.
        if (c.min.x > v.min.x) {
            offset.x = v.min.x - c.min.x;
        } else if (c.max.x < v.max.x) {
            offset.x = v.max.x - c.max.x;
        }
    }
    if (vertical) {
        c.min.y += delta.y;
        c.max.y += delta.y;
        if (c.max.y < v.max.y) {
            offset.y = v.max.y - c.max.y;
        } else if (c.min.y > v.min.y) {
            offset.y = v.min.y - c.min.y;
        }
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content();
    if (c == nullptr) return;
    const Vector2 now = c->anchoredPosition();
    // An axis that is switched off keeps its present position, whatever the caller computed for
    // it.
    if (!horizontal) position.x = now.x;
    if (!vertical) position.y = now.y;
    // Without a real change there is no event, so resting content does not notify on every frame.
    if (position == now) return;
    c->SetAnchoredPosition(position);
    UpdateScrollbars();
    onValueChanged_.Invoke("value change of the scroll view '" + name() + "'",
                           normalizedPosition());
}

float ScrollRect::NormalizedOn(int axis) const {
    if (content() == nullptr) return 0;
    const Box v = ViewBounds();
    const Box c = ContentBounds();
    const float hidden = (On(c.max, axis) - On(c.min, axis)) - (On(v.max, axis) - On(v.min, axis));
    // When the content fits the view there is no range to divide by, so the answer is one of the
    // two ends.
    if (hidden <= 0.0001f) return On(v.min, axis) > On(c.min, axis) ? 1.0f : 0.0f;
    return (On(v.min, axis) - On(c.min, axis)) / hidden;
}

void ScrollRect::SetNormalizedOn(float value, int axis) {
    RectTransform* c = content();
    if (c == nullptr || !AcceptFinite(value, "ScrollRect::SetNormalizedPosition", name())) return;
    const Box v = ViewBounds();
    const Box bounds = ContentBounds();
    const float hidden =
        (On(bounds.max, axis) - On(bounds.min, axis)) - (On(v.max, axis) - On(v.min, axis));
    // The place where the content's min edge has to be. For a view of 0 to 100 and a content of
    // -50 to 250, hidden is 200; value 0.75 gives a target of -150, a change of -100. The value is
    // not clamped, so values outside 0..1 place the content past its edges.
    const float target = On(v.min, axis) - value * hidden;
    Vector2 position = c->anchoredPosition();
    const float change = target - On(bounds.min, axis);
    if (std::abs(change) < 0.01f) return;
    On(position, axis) += change;
    const bool h = horizontal, vv = vertical;
    horizontal = vertical = true;  // setting the position in code is allowed on either axis
    SetContentAnchoredPosition(position);
    horizontal = h;
    vertical = vv;
    // Leftover speed would carry the content away from the position just set.
    velocity_ = {};
}

Vector2 ScrollRect::normalizedPosition() const {
    return {NormalizedOn(0), NormalizedOn(1)};
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    // The axes are set one after the other, so listeners can run twice, the first time with only x
    // updated.
    SetNormalizedOn(position.x, 0);
    SetNormalizedOn(position.y, 1);
}

bool ScrollRect::LocalCursor(const PointerEventData& event, Vector2& local) const {
    // Measured in the viewport's space, because the content itself moves under the pointer during
    // a drag.
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(*viewport(), event.position,
                                                                    CameraOf(*this), local);
}

void ScrollRect::OnBeginDrag(PointerEventData& event) {
    if (!isActiveAndEnabled() || content() == nullptr) return;
    // Without a point on the plane the drag does not start, so OnDrag never works from a stale
    // pointerStart_.
    if (!LocalCursor(event, pointerStart_)) return;
    contentStart_ = content()->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& event) {
    if (!dragging_ || !isActiveAndEnabled() || content() == nullptr) return;
    Vector2 cursor;
    if (!LocalCursor(event, cursor)) return;
    // Computed from the start of the drag, not from the last event, so rounding and rubber-band
    // corrections do not add up.
    Vector2 position = contentStart_ + (cursor - pointerStart_);
    const Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        const Box v = ViewBounds();
        // Adding the offset has put the content on the edge; this lets it out again by the damped
        // distance. In a 200 wide view, 100 past the left edge has offset -100, and subtracting
        // about -43 leaves it 43 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, v.max.x - v.min.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, v.max.y - v.min.y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content();
    if (c == nullptr) return;
    const float dt = UiLoop::unscaledDeltaTime();
    const Vector2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vector2{} || velocity_ != Vector2{}) && dt > 0) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& speed = On(velocity_, axis);
            // Springing back takes precedence over inertia on an axis that is past its edge. The
            // spring starts from the current speed, so a fling over the edge turns round smoothly.
            if (movementType == MovementType::Elastic && On(offset, axis) != 0) {
                const float now = On(position, axis);
                On(position, axis) = SmoothDamp(now, now + On(offset, axis), speed, elasticity, dt);
                if (std::abs(speed) < 1) speed = 0;
            } else if (inertia) {
                // Raising the rate to dt makes the slowdown independent of the frame rate: at
                // 0.135, a speed of 1000 falls to 135 after one second. Speeds below 1 are cut to
                // zero, since the decay alone would never get there.
                speed *= std::pow(decelerationRate, dt);
                if (std::abs(speed) < 1) speed = 0;
                On(position, axis) += speed * dt;
            } else {
                speed = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            // Inertia may have stepped over an edge in this frame, so the excess is taken back
            // before the position is applied.
            position = position + CalculateOffset(position - c->anchoredPosition());
        }
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0 && hasPrevious_) {
        const Vector2 moved = (c->anchoredPosition() - previousPosition_) * (1 / dt);
        // Blends the measured speed in gradually, so one jerky frame does not decide the fling. At
        // dt 0.02 t is 0.2, and a 10 unit move, a speed of 500, raises velocity_ from 0 to 100.
        // The cap at 1 keeps long frames from overshooting.
        const float t = std::min(dt * 10, 1.0f);
        velocity_ = velocity_ + (moved - velocity_) * t;
    }
    // Recorded on frames without a drag too, so a new drag is measured from the latest position.
    previousPosition_ = c->anchoredPosition();
    hasPrevious_ = true;
    UpdateScrollbars();
}

void ScrollRect::UpdateScrollbars() {
    const Box v = ViewBounds();
    const Box c = ContentBounds();
    auto update = [&](Scrollbar* bar, int axis) {
        if (bar == nullptr) return;
        const float content = On(c.max, axis) - On(c.min, axis);
        const float view = On(v.max, axis) - On(v.min, axis);
        bar->SetSize(content > 0 ? std::clamp(view / content, 0.0f, 1.0f) : 1.0f);
        // A notifying call would come back through the bar's listener into SetNormalizedOn and
        // clear velocity_.
        bar->SetValueWithoutNotify(NormalizedOn(axis));
    };
    update(horizontalBar_.get(), 0);
    update(verticalBar_.get(), 1);
}

}  // namespace engine
