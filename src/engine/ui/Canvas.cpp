/*
 * Decides which canvases draw as their own batch, in what order and with which graphics, and fits
 * root canvases to the screen or to a camera's view. OnEnable and OnDisable keep a shared list of
 * canvases, which DrawOrder and UpdateRootCanvases filter. Nested canvases find their parent by
 * walking up the transforms at each call, so moving an object or switching a canvas off takes
 * effect without any cache to refresh. CollectGraphics walks down instead and stops at nested
 * canvases that form their own batch.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Graphic.h"

namespace engine {
namespace {

std::vector<Canvas*>& EnabledCanvases() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

// A layer's value is its index here; layers are appended and not removed, so values already handed
// out stay valid.
std::vector<std::string>& LayerNames() {
    static std::vector<std::string> names{"Default"};
    return names;
}

// Depth-first position of every object below the roots, for hierarchy order.
void NumberObjects(const Transform* at, std::map<const GameObject*, int>& order, int& next) {
    // A parent is numbered before its children, and the shared counter carries on from one root to
    // the next.
    order[at->gameObject()] = next++;
    for (int i = 0; i < at->childCount(); ++i)
        NumberObjects(at->GetChild(i), order, next);
}

void Collect(const Transform* at, const Canvas* owner, std::vector<Graphic*>& out) {
    const GameObject* object = at->gameObject();
    if (!object->activeInHierarchy()) return;
    // The walk starts on the owner's own object, so without the comparison with owner it would
    // stop there at once.
    if (const Canvas* canvas = object->GetComponent<Canvas>();
        canvas != nullptr && canvas != owner && canvas->isActiveAndEnabled() &&
        canvas->drawsSeparately()) {
        return;  // drawn as its own batch
    }
    for (Graphic* graphic : object->GetComponents<Graphic>()) {
        if (graphic->isActiveAndEnabled()) out.push_back(graphic);
    }
    for (int i = 0; i < at->childCount(); ++i)
        Collect(at->GetChild(i), owner, out);
}

}  // namespace

int SortingLayer::Add(const std::string& name) {
    auto& names = LayerNames();
    auto it = std::find(names.begin(), names.end(), name);
    // insert may move the storage, so the iterator is taken anew from its result. The first name
    // added gets 1, and adding it again returns 1.
    if (it == names.end()) it = names.insert(names.end(), name);
    return static_cast<int>(it - names.begin());
}

int SortingLayer::GetLayerValueFromName(const std::string& name) {
    const auto& names = LayerNames();
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

Camera* Canvas::worldCamera() const {
    return worldCamera_.get();
}

void Canvas::SetWorldCamera(Camera* camera) {
    worldCamera_ = camera;
}

void Canvas::SetPlaneDistance(float distance) {
    if (AcceptFinite(distance, "Canvas::SetPlaneDistance", name())) planeDistance_ = distance;
}

float Canvas::scaleFactor() const {
    const Canvas* parent = parentCanvas();
    // While nested, a canvas keeps its own factor but reports the one at the top of the chain.
    return parent != nullptr ? parent->scaleFactor() : scaleFactor_;
}

void Canvas::SetScaleFactor(float factor) {
    if (!AcceptFinite(factor, "Canvas::SetScaleFactor", name())) return;
    // The lower limit keeps UpdateRootCanvases from dividing by zero or a negative scale.
    scaleFactor_ = std::max(factor, 0.0001f);
}

float Canvas::referencePixelsPerUnit() const {
    const Canvas* parent = parentCanvas();
    return parent != nullptr ? parent->referencePixelsPerUnit() : referencePixelsPerUnit_;
}

void Canvas::SetReferencePixelsPerUnit(float pixels) {
    if (!AcceptFinite(pixels, "Canvas::SetReferencePixelsPerUnit", name())) return;
    referencePixelsPerUnit_ = std::max(pixels, 0.0001f);
}

Canvas* Canvas::parentCanvas() const {
    // Starts at the parent transform, so a canvas does not find itself.
    for (Transform* at = transform()->parent(); at != nullptr; at = at->parent()) {
        if (Canvas* canvas = at->gameObject()->GetComponent<Canvas>();
            canvas != nullptr && canvas->enabled())
            return canvas;
    }
    return nullptr;
}

Canvas* Canvas::rootCanvas() {
    Canvas* at = this;
    while (Canvas* parent = at->parentCanvas())
        at = parent;
    return at;
}

int Canvas::effectiveSortingLayer() const {
    if (drawsSeparately()) return SortingLayer::GetLayerValueFromName(sortingLayerName_);
    // parentCanvas() is not null here, because a canvas without a parent draws separately and has
    // returned above.
    return parentCanvas()->effectiveSortingLayer();
}

int Canvas::effectiveSortingOrder() const {
    if (drawsSeparately()) return sortingOrder_;
    return parentCanvas()->effectiveSortingOrder();
}

Camera* Canvas::eventCamera() const {
    // The root's mode and camera decide for the whole tree; those set on a nested canvas are not
    // read.
    const Canvas* root = this;
    while (const Canvas* parent = root->parentCanvas())
        root = parent;
    switch (root->renderMode_) {
        case RenderMode::ScreenSpaceOverlay:
            return nullptr;
        case RenderMode::ScreenSpaceCamera:
            return root->worldCamera();
        case RenderMode::WorldSpace:
            return root->worldCamera() != nullptr ? root->worldCamera() : Camera::main();
    }
    return nullptr;
}

void Canvas::OnEnable() {
    EnabledCanvases().push_back(this);
}

void Canvas::OnDisable() {
    std::erase(EnabledCanvases(), this);
}

std::vector<Canvas*> Canvas::DrawOrder() {
    std::vector<Canvas*> batches;
    for (Canvas* canvas : EnabledCanvases()) {
        if (canvas->isActiveAndEnabled() && canvas->drawsSeparately()) batches.push_back(canvas);
    }
    // Fewer than two batches need no order, which saves numbering the whole scene.
    if (batches.size() < 2) return batches;
    std::map<const GameObject*, int> order;
    int next = 0;
    for (GameObject* root : World::RootObjects())
        NumberObjects(root->transform(), order, next);
    // Tuples compare from left to right and false sorts before true, so camera canvases come
    // first, by camera depth. At equal depth, layer 0 with order 5 is drawn before layer 1 with
    // order -3.
    auto key = [&](const Canvas* c) {
        const Camera* camera = c->eventCamera();
        const bool overlay = camera == nullptr;
        return std::make_tuple(overlay, overlay ? 0.0f : camera->depth(),
                               c->effectiveSortingLayer(), c->sortingOrder(),
                               order[c->gameObject()]);
    };
    std::stable_sort(batches.begin(), batches.end(),
                     [&](const Canvas* a, const Canvas* b) { return key(a) < key(b); });
    return batches;
}

void Canvas::CollectGraphics(std::vector<Graphic*>& out) const {
    // Graphics are appended to out; the caller's existing entries stay.
    if (!isActiveAndEnabled()) return;
    Collect(transform(), this, out);
}

Canvas* Canvas::BatchOf(const GameObject* object) {
    // Unlike parentCanvas(), this starts at the object itself; a null object skips the loop.
    for (Transform* at = object != nullptr ? object->transform() : nullptr; at != nullptr;
         at = at->parent()) {
        if (Canvas* canvas = at->gameObject()->GetComponent<Canvas>();
            canvas != nullptr && canvas->enabled() && canvas->drawsSeparately())
            return canvas;
    }
    return nullptr;
}

void Canvas::UpdateRootCanvases() {
    const float screenWidth = static_cast<float>(Screen::width());
    const float screenHeight = static_cast<float>(Screen::height());
    for (Canvas* canvas : EnabledCanvases()) {
        if (!canvas->isActiveAndEnabled() || !canvas->isRootCanvas()) continue;
        if (canvas->renderMode_ == RenderMode::WorldSpace) continue;
        // The cast relies on RequiresRectTransform() returning true for canvases.
        auto* rect = static_cast<RectTransform*>(canvas->transform());
        const float scale = canvas->scaleFactor_;
        // A null camera means overlay placement, also for ScreenSpaceCamera without a camera.
        Camera* camera = canvas->eventCamera();
        // A camera's canvas covers the camera's view: its target's pixels (or the screen's)
        // within its viewport.
        float width = screenWidth, height = screenHeight;
        if (camera != nullptr) {
            const Rect view = camera->pixelRect();
            width = view.width, height = view.height;
        }
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0.5f, 0.5f});
        // A 1920x1080 view at scale 2 gives 960x540 canvas units, which the local scale below
        // enlarges to the full view again.
        rect->SetSizeDelta({width / scale, height / scale});
        if (camera == nullptr) {
            rect->SetRotation(Quaternion::identity());
            rect->SetLocalScale({scale, scale, scale});
            rect->SetPosition({width / 2, height / 2, 0});
            continue;
        }
        // In front of the camera, scaled so that the rectangle fills its view.
        const float distance = canvas->planeDistance_;
        const Transform* eye = camera->transform();
        float viewHeight = 2 * camera->orthographicSize();
        if (!camera->orthographic()) {
            viewHeight = 2 * distance * std::tan(camera->fieldOfView() * 0.5f * 3.14159265f / 180);
        }
        // World units per pixel times pixels per canvas unit. At 60 degrees and distance 100 the
        // view is about 115.47 high; with 1080 pixels and scale 2 a unit is about 0.2138, and 540
        // of them fill the height. The maximum avoids dividing by a zero height.
        const float unit = viewHeight / std::max(height, 1.0f) * scale;
        rect->SetRotation(eye->rotation());
        rect->SetLocalScale({unit, unit, unit});
        rect->SetPosition(eye->position() + eye->forward() * distance);
    }
}

}  // namespace engine
