#pragma once
// Canvas: the root of an interface tree, and a nested canvas that draws its part separately.
//
// Render modes:
//   ScreenSpaceOverlay  drawn over everything; its rectangle covers the screen and its world
//                       coordinates are screen pixels (origin bottom-left, y up)
//   ScreenSpaceCamera   covers the screen as seen by `worldCamera`, `planeDistance` in front
//                       of it (without a camera it behaves as an overlay)
//   WorldSpace          placed by its own transform; drawn by `worldCamera` (or the main one)
// A root canvas (one with no enabled canvas above it) in a screen mode has its rectangle set by
// the canvas update: size = screen size / scaleFactor, scale = scaleFactor, centred on the
// screen; with a camera, size = the camera's view in pixels (its target's, or the screen's,
// within its viewport) / scaleFactor, `planeDistance` in front of it, filling its view.
//
// Sorting: a nested canvas is part of its parent's drawing unless `overrideSorting` is on; then
// it (and a root canvas) is drawn as its own batch, ordered by sorting layer, then sortingOrder,
// then hierarchy order. Overlay canvases come after the camera-drawn ones. DrawOrder() lists
// the batches in drawing order; CollectGraphics lists what one batch draws, in drawing order
// (hierarchy order, children after their parent).
//
// NOT thread safe: main thread only.

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class Camera;
class Graphic;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// Sorting layers by name, drawn in the order they are added; "Default" (id 0) always exists.
class SortingLayer {
public:
    // Adds a layer after the existing ones (idempotent) and returns its value.
    static int Add(const std::string& name);
    // The drawing position of a layer; 0 (Default's) for an unknown name.
    static int GetLayerValueFromName(const std::string& name);
};

class Canvas : public Component {
public:
    RenderMode renderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode mode) { renderMode_ = mode; }
    // nullptr when none or gone.
    Camera* worldCamera() const;
    void SetWorldCamera(Camera* camera);
    float planeDistance() const { return planeDistance_; }
    void SetPlaneDistance(float distance);

    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }
    const std::string& sortingLayerName() const { return sortingLayerName_; }
    void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    // Scale of canvas units to screen pixels (set by a CanvasScaler; 1 by default). A nested
    // canvas reports its root's.
    float scaleFactor() const;
    void SetScaleFactor(float factor);
    // Pixels of a sprite that make one canvas unit at scale 1 (100 by default; the scaler's).
    float referencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float pixels);

    bool isRootCanvas() const { return parentCanvas() == nullptr; }
    Canvas* rootCanvas();
    // The nearest enabled canvas on an ancestor; nullptr for a root.
    Canvas* parentCanvas() const;
    // Draws as its own batch: a root, or a nested canvas with overrideSorting.
    bool drawsSeparately() const { return isRootCanvas() || overrideSorting_; }
    // The sorting values in effect: a nested canvas without overrideSorting uses its parent's.
    int effectiveSortingLayer() const;
    int effectiveSortingOrder() const;
    // The camera that sees this canvas: nullptr for overlay (and camera mode without one).
    Camera* eventCamera() const;

    // Enabled canvases on active objects that draw separately, in drawing order.
    static std::vector<Canvas*> DrawOrder();
    // The active, enabled graphics this canvas draws (not those under a nested canvas that
    // draws separately), in drawing order.
    void CollectGraphics(std::vector<Graphic*>& out) const;
    // The canvas whose batch draws this object (the nearest separately drawn canvas at or
    // above it); nullptr when there is none.
    static Canvas* BatchOf(const GameObject* object);

    // Places every root canvas in a screen mode for the current screen size (see above).
    // Called by the canvas update before layout.
    static void UpdateRootCanvases();

    bool RequiresRectTransform() const override { return true; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera_;
    float planeDistance_ = 100;
    bool overrideSorting_ = false;
    std::string sortingLayerName_ = "Default";
    int sortingOrder_ = 0;
    float scaleFactor_ = 1;
    float referencePixelsPerUnit_ = 100;
};

}  // namespace engine
