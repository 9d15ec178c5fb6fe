#pragma once
// TouchEventListener: reports every pointer event of an interface element to callbacks and can
// let the touch pass through to what lies beneath. RockerEventListener: forwards clicks to
// every element under the pointer.
//
// For each pointer event (click, down, up, begin drag, drag, end drag) the listener calls
// `onTouch` with (own object, tag, event) when set, then the event's own callback with the same
// arguments. With `swallowTouches` false the event then goes on to one more element: of the
// elements under the pointer (EventSystem::RaycastAll, top-most first), the first one after the
// own object whose name differs from the own object's name; when the own object is not among
// them, the first element found. The tags are the texts in `kOnClick` ... `kOnEndDrag`.
//
// RockerEventListener calls none of its callbacks on a click: when there is an event system it
// sends the click to every element under the pointer whose name differs from its own. A click
// that a rocker relays reaches other rockers as an ordinary element (they do not relay it again),
// so overlapping rockers cannot send it round without end.
//
// Callbacks are plain callables; what one throws is logged and the listener goes on.
// NOT thread safe: main thread only.

#include <functional>
#include <string>

#include "engine/scene/Component.h"
#include "engine/ui/EventSystem.h"

namespace host {

class TouchEventListener : public engine::Component,
                           public engine::IPointerClickHandler,
                           public engine::IPointerDownHandler,
                           public engine::IPointerUpHandler,
                           public engine::IBeginDragHandler,
                           public engine::IDragHandler,
                           public engine::IEndDragHandler {
public:
    // (own object, event tag, pointer event)
    using Callback =
        std::function<void(engine::GameObject*, const std::string&, engine::PointerEventData&)>;

    static constexpr const char* kOnClick = "onClick";
    static constexpr const char* kOnDown = "onDown";
    static constexpr const char* kOnUp = "onUp";
    static constexpr const char* kOnBeginDrag = "onBeginDrag";
    static constexpr const char* kOnDrag = "onDrag";
    static constexpr const char* kOnEndDrag = "onEndDrag";

    // The object's listener, added when it has none; nullptr for a null object.
    static TouchEventListener* AddOn(engine::GameObject* go);

    bool swallowTouches = true;
    Callback onTouch;
    Callback onClick;
    Callback onDown;
    Callback onUp;
    Callback onBeginDrag;
    Callback onDrag;
    Callback onEndDrag;

    void OnPointerClick(engine::PointerEventData& event) override;
    void OnPointerDown(engine::PointerEventData& event) override;
    void OnPointerUp(engine::PointerEventData& event) override;
    void OnBeginDrag(engine::PointerEventData& event) override;
    void OnDrag(engine::PointerEventData& event) override;
    void OnEndDrag(engine::PointerEventData& event) override;

    bool RequiresRectTransform() const override { return true; }

protected:
    // Runs onTouch and `own`, then passes the event on unless the touch is swallowed.
    void Report(const Callback& own, const char* tag, engine::PointerEventData& event,
                engine::EventKind kind);
    // The element that receives a passed-on event (see above); nullptr when none.
    engine::GameObject* PassTarget(const engine::PointerEventData& event) const;
};

class RockerEventListener : public TouchEventListener {
public:
    void OnPointerClick(engine::PointerEventData& event) override;
};

// Sends `kind` to every element under the event's position, top-most first, except those for
// which `skip` answers true. Nothing without an event system.
void SendToElementsUnder(engine::PointerEventData& event, engine::EventKind kind,
                         const std::function<bool(engine::GameObject*)>& skip);

}  // namespace host
