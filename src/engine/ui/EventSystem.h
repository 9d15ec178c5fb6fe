#pragma once
// The event system: pointer events for interface objects.
//
// Hits. EventSystem::RaycastAll lists the graphics under a screen point, top-most first: by
// canvas batch (Canvas::DrawOrder, later batches first), then by drawing order inside the batch
// (later first). A graphic counts when it is enabled on an active object, its raycastTarget is
// on, the point lies inside its rectangle, its IsRaycastLocationValid and every enabled
// RaycastFilter component at or above it accept the point, the point lies inside every
// enabled RectMask2D at or above it, no CanvasGroup at or above it has blocksRaycasts off,
// and its batch canvas has an enabled GraphicRaycaster on its object or on
// a canvas above it. On a canvas that a camera draws, as the renderer draws it: the point must
// lie inside the camera's viewport, and the point of the graphic's plane under it must be
// between the camera's near and far planes (nothing behind the camera is hit).
//
// Pointer events. Every frame, before Update, the frame loop calls EventSystem::Process, which
// turns touch 0 (the left mouse button on the desktop) into events:
//   began  PointerDown to the nearest handler at or above the hit object (the press target;
//          when none handles it, the nearest click handler); the nearest drag handler gets
//          InitializePotentialDrag; the nearest Select handler becomes the selected object
//   moved  once the pointer is pixelDragThreshold pixels or more from the press position:
//          BeginDrag to the drag handler, which then gets Drag on every move; a press target
//          that is not the drag handler gets PointerUp; no click follows a drag
//   ended  PointerUp to the press target; PointerClick when the nearest click handler at or
//          above the object now under the pointer is the press target and no drag began;
//          EndDrag to a dragging handler
// Each event carries the position, the movement since the last event (delta) and the press
// position. An event goes to every component of the target object that handles it
// (ExecuteEvents::Execute) or, through ExecuteHierarchy, to the nearest object at or above the
// start that has such a component.
//
// Processing needs an EventSystem component (EventSystem::current()); when there is none and an
// enabled GraphicRaycaster exists, Process creates one on a new object "EventSystem" that
// survives scene loads, as an authored scene would carry it.
//
// NOT thread safe: main thread only.

#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;

struct RaycastResult {
    Ref<GameObject> gameObject;
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;  // the batch canvas
    int batch = 0;             // position of the batch in Canvas::DrawOrder
    int depth = 0;             // drawing position inside the batch
    Vector2 screenPosition;
    bool isValid() const { return gameObject != nullptr; }
};

class PointerEventData {
public:
    int pointerId = 0;
    Vector2 position;
    Vector2 delta;  // movement since the last event
    Vector2 pressPosition;
    Ref<GameObject> pointerPress;     // the press target
    Ref<GameObject> rawPointerPress;  // the object hit at the press
    Ref<GameObject> pointerDrag;      // the drag handler
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0;
    // A handler marks the event used; later handlers may check it.
    bool used = false;
    void Use() { used = true; }
};

enum class EventKind {
    PointerDown,
    PointerUp,
    PointerClick,
    InitializePotentialDrag,
    BeginDrag,
    Drag,
    EndDrag,
    Select,
    Deselect,
};

// Handler interfaces: a component implements the ones it handles.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& event) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& event) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& event) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& event) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& event) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& event) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& event) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect(PointerEventData* event) = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect(PointerEventData* event) = 0;
};

// A component that accepts or refuses hits on the graphics at or below its object.
class RaycastFilter {
public:
    virtual ~RaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) const = 0;
};

namespace ExecuteEvents {
// Sends the event to every enabled component of `target` that handles it (an exception from a
// handler is logged). Returns whether any did. A null or inactive target does nothing.
bool Execute(GameObject* target, PointerEventData& event, EventKind kind);
// The nearest object at or above `start` with a handler for the kind; nullptr when none.
GameObject* GetEventHandler(GameObject* start, EventKind kind);
// Execute on GetEventHandler(start, kind); returns the object that handled it, or nullptr.
GameObject* ExecuteHierarchy(GameObject* start, PointerEventData& event, EventKind kind);
bool CanHandle(const GameObject* object, EventKind kind);
}  // namespace ExecuteEvents

// The hit-testing component of a canvas (see above).
class GraphicRaycaster : public Component {
public:
    bool RequiresRectTransform() const override { return true; }

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class EventSystem : public Component {
public:
    // The most recently enabled event system; nullptr when none.
    static EventSystem* current();

    int pixelDragThreshold() const { return pixelDragThreshold_; }
    void SetPixelDragThreshold(int pixels) { pixelDragThreshold_ = pixels < 0 ? 0 : pixels; }

    // The graphics under the point, top-most first (see above).
    static std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
    void RaycastAll(const PointerEventData& event, std::vector<RaycastResult>& results) const {
        results = RaycastAll(event.position);
    }

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    // Sends Deselect to the old selection and Select to the new one (nullptr clears it).
    void SetSelectedGameObject(GameObject* selected, PointerEventData* event = nullptr);

    // The pointer pass of a frame (see above); the frame loop calls it.
    static void Process();
    // Whether the pointer is pressed on, or dragging, an object.
    bool IsPointerOverGameObject() const;
    // The state of the current press (empty between presses).
    const PointerEventData& pointer() const { return pointer_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void ProcessTouch();
    void Press(Vector2 position);
    void Move(Vector2 position);
    void Release(Vector2 position);

    int pixelDragThreshold_ = 10;
    Ref<GameObject> selected_;
    PointerEventData pointer_;
    bool pressed_ = false;
};

}  // namespace engine
