/*
 * Turns six kinds of pointer event into callback calls and, unless the listener swallows them,
 * hands them on to one more element. The handlers of TouchEventListener all go through Report and
 * differ only in callback, tag and event kind. The rocker replaces the click handler alone, so its
 * other events still take that path; its clicks go through SendToElementsUnder, which can reach
 * many elements.
 */
#include "host/widgets/TouchEventListener.h"

#include <vector>

#include "engine/scene/GameObject.h"
#include "host/logging/CallbackBorder.h"

namespace host {

using engine::EventKind;
using engine::GameObject;
using engine::PointerEventData;

TouchEventListener* TouchEventListener::AddOn(GameObject* go) {
    if (go == nullptr) return nullptr;
    if (auto* listener = go->GetComponent<TouchEventListener>()) return listener;
    return go->AddComponent<TouchEventListener>();
}

void TouchEventListener::Report(const Callback& own, const char* tag, PointerEventData& event,
                                EventKind kind) {
    GameObject* self = gameObject();
    const std::string tagText(tag);
    // A callback may destroy the listener: nothing of it is used after that.
    CallSafely("TouchEventListener.onTouch", onTouch, self, tagText, event);
    if (!alive()) return;
    CallSafely(std::string("TouchEventListener.") + tag, own, self, tagText, event);
    // alive() has to come first, since the event's own callback may have destroyed the listener
    // too. swallowTouches is read only now, so a callback can still decide whether this very event
    // goes on.
    if (!alive() || swallowTouches) return;
    if (GameObject* target = PassTarget(event)) engine::ExecuteEvents::Execute(target, event, kind);
}

GameObject* TouchEventListener::PassTarget(const PointerEventData& event) const {
    const std::vector<engine::RaycastResult> hits = engine::EventSystem::RaycastAll(event.position);
    const GameObject* self = gameObject();
    // A first pass is needed because the answer depends on whether the own object is hit at all:
    // hits A, self, B give B, but A, B without self give A.
    bool seenSelf = false;
    for (const engine::RaycastResult& hit : hits) {
        if (hit.gameObject.get() == self) {
            seenSelf = true;
            break;
        }
    }
    if (!seenSelf) return hits.empty() ? nullptr : hits.front().gameObject.get();
    bool after = false;
    for (const engine::RaycastResult& hit : hits) {
        GameObject* object = hit.gameObject.get();
        if (object == self) {
            after = true;
        } else if (after && object != nullptr && object->name() != self->name()) {
            return object;
        }
    }
    return nullptr;
}

void TouchEventListener::OnPointerClick(PointerEventData& event) {
    Report(onClick, kOnClick, event, EventKind::PointerClick);
}
void TouchEventListener::OnPointerDown(PointerEventData& event) {
    Report(onDown, kOnDown, event, EventKind::PointerDown);
}
void TouchEventListener::OnPointerUp(PointerEventData& event) {
    Report(onUp, kOnUp, event, EventKind::PointerUp);
}
void TouchEventListener::OnBeginDrag(PointerEventData& event) {
    Report(onBeginDrag, kOnBeginDrag, event, EventKind::BeginDrag);
}
void TouchEventListener::OnDrag(PointerEventData& event) {
    Report(onDrag, kOnDrag, event, EventKind::Drag);
}
void TouchEventListener::OnEndDrag(PointerEventData& event) {
    Report(onEndDrag, kOnEndDrag, event, EventKind::EndDrag);
}

namespace {
// Set while a rocker relays a click: two overlapping rockers of different names would otherwise
// send the click to each other without end.
bool gRelaying = false;
}  // namespace

void RockerEventListener::OnPointerClick(PointerEventData& event) {
    if (gRelaying) return;
    gRelaying = true;
    // A local copy, since a relayed click may destroy this rocker while the filter still compares
    // names.
    const std::string own = name();
    SendToElementsUnder(event, EventKind::PointerClick,
                        [&own](GameObject* object) { return object->name() == own; });
    gRelaying = false;
}

void SendToElementsUnder(PointerEventData& event, EventKind kind,
                         const std::function<bool(GameObject*)>& skip) {
    if (engine::EventSystem::current() == nullptr) return;
    // The raycast runs once, before the first send, so what a receiver moves or hides does not
    // change the list being walked.
    for (const engine::RaycastResult& hit : engine::EventSystem::RaycastAll(event.position)) {
        GameObject* object = hit.gameObject.get();
        // skip is not called with nullptr, and it has to hold a function: calling an empty
        // std::function throws.
        if (object == nullptr || skip(object)) continue;
        engine::ExecuteEvents::Execute(object, event, kind);
    }
}

}  // namespace host
