#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/UiLoop.h"

namespace engine {
namespace {

std::vector<EventSystem*>& EnabledSystems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

std::vector<GraphicRaycaster*>& EnabledRaycasters() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}

bool Contains(const Rect& r, Vector2 p) {
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

// Whether the point of the rectangle's plane under the screen point lies between the camera's
// near and far planes (the renderer leaves out what does not).
bool InView(const Camera& camera, const RectTransform& rect, Vector2 point) {
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, point, &camera, local))
        return false;
    const float depth = camera.WorldToScreenPoint(rect.TransformPoint({local.x, local.y, 0})).z;
    return depth >= camera.nearClipPlane() && depth <= camera.farClipPlane();
}

// Calls the handler of the kind on a component that implements it; false when it does not.
bool Dispatch(Component& component, PointerEventData& event, EventKind kind) {
    switch (kind) {
        case EventKind::PointerDown:
            if (auto* h = dynamic_cast<IPointerDownHandler*>(&component))
                return h->OnPointerDown(event), true;
            return false;
        case EventKind::PointerUp:
            if (auto* h = dynamic_cast<IPointerUpHandler*>(&component))
                return h->OnPointerUp(event), true;
            return false;
        case EventKind::PointerClick:
            if (auto* h = dynamic_cast<IPointerClickHandler*>(&component))
                return h->OnPointerClick(event), true;
            return false;
        case EventKind::InitializePotentialDrag:
            if (auto* h = dynamic_cast<IInitializePotentialDragHandler*>(&component))
                return h->OnInitializePotentialDrag(event), true;
            return false;
        case EventKind::BeginDrag:
            if (auto* h = dynamic_cast<IBeginDragHandler*>(&component))
                return h->OnBeginDrag(event), true;
            return false;
        case EventKind::Drag:
            if (auto* h = dynamic_cast<IDragHandler*>(&component)) return h->OnDrag(event), true;
            return false;
        case EventKind::EndDrag:
            if (auto* h = dynamic_cast<IEndDragHandler*>(&component))
                return h->OnEndDrag(event), true;
            return false;
        case EventKind::Select:
            if (auto* h = dynamic_cast<ISelectHandler*>(&component))
                return h->OnSelect(&event), true;
            return false;
        case EventKind::Deselect:
            if (auto* h = dynamic_cast<IDeselectHandler*>(&component))
                return h->OnDeselect(&event), true;
            return false;
    }
    return false;
}

bool Handles(const Component& component, EventKind kind) {
    const Component* c = &component;
    switch (kind) {
        case EventKind::PointerDown:
            return dynamic_cast<const IPointerDownHandler*>(c) != nullptr;
        case EventKind::PointerUp:
            return dynamic_cast<const IPointerUpHandler*>(c) != nullptr;
        case EventKind::PointerClick:
            return dynamic_cast<const IPointerClickHandler*>(c) != nullptr;
        case EventKind::InitializePotentialDrag:
            return dynamic_cast<const IInitializePotentialDragHandler*>(c) != nullptr;
        case EventKind::BeginDrag:
            return dynamic_cast<const IBeginDragHandler*>(c) != nullptr;
        case EventKind::Drag:
            return dynamic_cast<const IDragHandler*>(c) != nullptr;
        case EventKind::EndDrag:
            return dynamic_cast<const IEndDragHandler*>(c) != nullptr;
        case EventKind::Select:
            return dynamic_cast<const ISelectHandler*>(c) != nullptr;
        case EventKind::Deselect:
            return dynamic_cast<const IDeselectHandler*>(c) != nullptr;
    }
    return false;
}

bool HasRaycaster(const Canvas* batch) {
    for (const Transform* at = batch->transform(); at != nullptr; at = at->parent()) {
        const GameObject* object = at->gameObject();
        if (object->GetComponent<Canvas>() == nullptr) continue;
        for (const GraphicRaycaster* raycaster : object->GetComponents<GraphicRaycaster>()) {
            if (raycaster->isActiveAndEnabled()) return true;
        }
    }
    return false;
}

// RaycastFilter components at or above the object, and rectangle masks: what a mask clips
// away takes no hits either (rows scrolled out of a scroll view's viewport).
bool FiltersAccept(const GameObject* object, Vector2 point, Camera* camera) {
    for (const Transform* at = object->transform(); at != nullptr; at = at->parent()) {
        if (const auto* mask = at->gameObject()->GetComponent<RectMask2D>();
            mask != nullptr && mask->isActiveAndEnabled() && at->isRect() &&
            !RectTransformUtility::RectangleContainsScreenPoint(
                *static_cast<const RectTransform*>(at), point, camera)) {
            return false;
        }
        for (Component* component : at->gameObject()->GetComponents()) {
            const auto* filter = dynamic_cast<const RaycastFilter*>(component);
            if (filter != nullptr && component->isActiveAndEnabled() &&
                !filter->IsRaycastLocationValid(point, camera))
                return false;
        }
    }
    return true;
}

}  // namespace

bool ExecuteEvents::CanHandle(const GameObject* object, EventKind kind) {
    if (object == nullptr || !object->activeInHierarchy()) return false;
    for (Component* component : object->GetComponents()) {
        if (component->isActiveAndEnabled() && Handles(*component, kind)) return true;
    }
    return false;
}

bool ExecuteEvents::Execute(GameObject* target, PointerEventData& event, EventKind kind) {
    if (target == nullptr || !target->activeInHierarchy()) return false;
    bool handled = false;
    // Handlers may add or destroy components: walk a copy and skip the ones that went away.
    for (Component* component : target->GetComponents()) {
        if (!component->alive() || !component->isActiveAndEnabled()) continue;
        try {
            handled = Dispatch(*component, event, kind) || handled;
        } catch (const std::exception& e) {
            Log::Error("event handler on '" + target->name() + "' failed: " + e.what());
            handled = true;
        } catch (...) {
            Log::Error("event handler on '" + target->name() + "' failed");
            handled = true;
        }
    }
    return handled;
}

GameObject* ExecuteEvents::GetEventHandler(GameObject* start, EventKind kind) {
    for (Transform* at = start != nullptr ? start->transform() : nullptr; at != nullptr;
         at = at->parent()) {
        if (CanHandle(at->gameObject(), kind)) return at->gameObject();
    }
    return nullptr;
}

GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* start, PointerEventData& event,
                                            EventKind kind) {
    GameObject* handler = GetEventHandler(start, kind);
    if (handler == nullptr) return nullptr;
    Execute(handler, event, kind);
    return handler;
}

EventSystem* EventSystem::current() {
    auto& systems = EnabledSystems();
    return systems.empty() ? nullptr : systems.back();
}

void EventSystem::OnEnable() {
    EnabledSystems().push_back(this);
}

void EventSystem::OnDisable() {
    std::erase(EnabledSystems(), this);
    pointer_ = {};
    pressed_ = false;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 point) {
    std::vector<RaycastResult> results;
    const std::vector<Canvas*> batches = Canvas::DrawOrder();
    std::vector<Graphic*> graphics;
    for (int b = static_cast<int>(batches.size()) - 1; b >= 0; --b) {
        Canvas* canvas = batches[static_cast<std::size_t>(b)];
        if (!HasRaycaster(canvas)) continue;
        Camera* camera = canvas->eventCamera();
        if (camera != nullptr && !Contains(camera->pixelRect(), point)) continue;
        graphics.clear();
        canvas->CollectGraphics(graphics);
        for (int d = static_cast<int>(graphics.size()) - 1; d >= 0; --d) {
            Graphic* graphic = graphics[static_cast<std::size_t>(d)];
            if (!graphic->raycastTarget()) continue;
            const auto* rect = static_cast<const RectTransform*>(graphic->transform());
            if (!RectTransformUtility::RectangleContainsScreenPoint(*rect, point, camera)) continue;
            if (camera != nullptr && !InView(*camera, *rect, point)) continue;
            if (!graphic->IsRaycastLocationValid(point)) continue;
            if (!CanvasGroup::AllowsRaycasts(graphic->gameObject())) continue;
            if (!FiltersAccept(graphic->gameObject(), point, camera)) continue;
            results.push_back({graphic->gameObject(), graphic, canvas, b, d, point});
        }
    }
    return results;
}

void EventSystem::SetSelectedGameObject(GameObject* selected, PointerEventData* event) {
    if (selected_.get() == selected) return;
    PointerEventData none;
    PointerEventData& data = event != nullptr ? *event : none;
    if (GameObject* old = selected_.get()) ExecuteEvents::Execute(old, data, EventKind::Deselect);
    selected_ = selected;
    if (selected != nullptr) ExecuteEvents::Execute(selected, data, EventKind::Select);
}

bool EventSystem::IsPointerOverGameObject() const {
    return pressed_ && (pointer_.pointerPress != nullptr || pointer_.pointerDrag != nullptr);
}

void EventSystem::Process() {
    EventSystem* system = current();
    if (system == nullptr) {
        const bool wanted =
            std::any_of(EnabledRaycasters().begin(), EnabledRaycasters().end(),
                        [](const GraphicRaycaster* r) { return r->isActiveAndEnabled(); });
        if (!wanted) return;
        GameObject* object = GameObject::Create("EventSystem");
        Object::DontDestroyOnLoad(object);
        system = object->AddComponent<EventSystem>();
    }
    system->ProcessTouch();
}

void EventSystem::ProcessTouch() {
    if (Input::touchCount() == 0) {
        if (pressed_) Release(pointer_.position);  // the touch went away without an end
        return;
    }
    const Touch touch = Input::GetTouch(0);
    switch (touch.phase) {
        case TouchPhase::Began:
            if (pressed_) Release(pointer_.position);
            Press(touch.position);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (!pressed_) Press(touch.position);
            Move(touch.position);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (!pressed_) Press(touch.position);
            Move(touch.position);
            Release(touch.position);
            break;
    }
}

void GraphicRaycaster::OnEnable() {
    EnabledRaycasters().push_back(this);
}

void GraphicRaycaster::OnDisable() {
    std::erase(EnabledRaycasters(), this);
}

void EventSystem::Press(Vector2 position) {
    const Ref<GameObject> lastPress = pointer_.pointerPress;
    const float lastTime = pointer_.clickTime;
    const int lastCount = pointer_.clickCount;
    pointer_ = {};
    pressed_ = true;
    PointerEventData& p = pointer_;
    p.position = position;
    p.pressPosition = position;
    p.eligibleForClick = true;
    const std::vector<RaycastResult> hits = RaycastAll(position);
    p.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    p.pointerPressRaycast = p.pointerCurrentRaycast;
    GameObject* hit = p.pointerCurrentRaycast.gameObject.get();

    SetSelectedGameObject(ExecuteEvents::GetEventHandler(hit, EventKind::Select), &p);
    GameObject* pressed = ExecuteEvents::ExecuteHierarchy(hit, p, EventKind::PointerDown);
    if (pressed == nullptr) pressed = ExecuteEvents::GetEventHandler(hit, EventKind::PointerClick);
    const float now = UiLoop::unscaledTime();
    if (pressed != nullptr && pressed == lastPress.get() && now - lastTime < 0.3f) {
        p.clickCount = lastCount + 1;
    } else {
        p.clickCount = 1;
    }
    p.clickTime = now;
    p.pointerPress = pressed;
    p.rawPointerPress = hit;
    p.pointerDrag = ExecuteEvents::GetEventHandler(hit, EventKind::Drag);
    if (GameObject* drag = p.pointerDrag.get())
        ExecuteEvents::Execute(drag, p, EventKind::InitializePotentialDrag);
}

void EventSystem::Move(Vector2 position) {
    PointerEventData& p = pointer_;
    p.delta = position - p.position;
    p.position = position;
    GameObject* drag = p.pointerDrag.get();
    if (drag == nullptr) return;
    if (!p.dragging) {
        const Vector2 moved = p.pressPosition - position;
        const float threshold = static_cast<float>(pixelDragThreshold_);
        if (p.useDragThreshold && moved.x * moved.x + moved.y * moved.y < threshold * threshold)
            return;
        ExecuteEvents::Execute(drag, p, EventKind::BeginDrag);
        p.dragging = true;
        p.eligibleForClick = false;
        if (GameObject* pressed = p.pointerPress.get(); pressed != nullptr && pressed != drag) {
            ExecuteEvents::Execute(pressed, p, EventKind::PointerUp);
            p.pointerPress = nullptr;
            p.rawPointerPress = nullptr;
        }
    }
    if (p.delta.x != 0 || p.delta.y != 0) ExecuteEvents::Execute(drag, p, EventKind::Drag);
}

void EventSystem::Release(Vector2 position) {
    PointerEventData& p = pointer_;
    p.position = position;
    const std::vector<RaycastResult> hits = RaycastAll(position);
    p.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
    GameObject* over = p.pointerCurrentRaycast.gameObject.get();
    if (GameObject* pressed = p.pointerPress.get()) {
        ExecuteEvents::Execute(pressed, p, EventKind::PointerUp);
        if (p.eligibleForClick &&
            ExecuteEvents::GetEventHandler(over, EventKind::PointerClick) == pressed) {
            ExecuteEvents::Execute(pressed, p, EventKind::PointerClick);
        }
    }
    if (GameObject* drag = p.pointerDrag.get(); drag != nullptr && p.dragging)
        ExecuteEvents::Execute(drag, p, EventKind::EndDrag);
    const int clicks = p.clickCount;
    const float clickTime = p.clickTime;
    Ref<GameObject> lastPress = p.pointerPress;
    pointer_ = {};
    pointer_.clickCount = clicks;
    pointer_.clickTime = clickTime;
    pointer_.pointerPress = lastPress;  // kept for counting double clicks
    pressed_ = false;
}

}  // namespace engine
