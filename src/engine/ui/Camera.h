#pragma once
// Camera: a view of the world from its object's transform, looking along the transform's
// forward (+z) axis with +y up.
//   perspective   fieldOfView (vertical, degrees) or orthographic with orthographicSize (half
//                 the view height in world units)
//   clip planes   nearClipPlane, farClipPlane
//   rect          the viewport in 0..1 of the target (screen or targetTexture)
//   depth         drawing order of cameras (lower first)
// Screen points are pixels of the target, origin bottom-left; viewport points are 0..1 of the
// camera's viewport; z of both is the distance in front of the camera along its forward axis.
//
// Image effects: every enabled component on the camera's object that implements ImageEffect is
// called, in component order, with the rendered image and the target to write (the renderer
// chains them through temporary targets).
//
// main(): the first enabled camera on an active object tagged "MainCamera"; nullptr when none.
//
// NOT thread safe: main thread only.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/base/Bounds.h"
#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/ImageEffect.h"

namespace engine {

// A plane: points p with Dot(normal, p) + distance == 0; normal points to the inside.
struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;
    float GetDistanceToPoint(Vector3 p) const { return Dot(normal, p) + distance; }
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // normalised
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    static Camera* main();
    // Enabled cameras on active objects, by depth (then creation order).
    static std::vector<Camera*> allCameras();

    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    float orthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size);
    float fieldOfView() const { return fieldOfView_; }
    // Clamped to 0.00001 .. 179 degrees.
    void SetFieldOfView(float degrees);
    float nearClipPlane() const { return near_; }
    void SetNearClipPlane(float distance);
    float farClipPlane() const { return far_; }
    void SetFarClipPlane(float distance);
    Rect rect() const { return rect_; }
    void SetRect(Rect viewport);
    float depth() const { return depth_; }
    void SetDepth(float depth);
    Color backgroundColor() const { return background_; }
    void SetBackgroundColor(Color color);

    // The target texture (nullptr: the screen, Screen::width() x height()).
    const std::shared_ptr<RenderTexture>& targetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> texture) { target_ = std::move(texture); }

    // The viewport in target pixels, and its size.
    Rect pixelRect() const;
    int pixelWidth() const { return static_cast<int>(pixelRect().width); }
    int pixelHeight() const { return static_cast<int>(pixelRect().height); }
    float aspect() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector2 screen) const;

    // Left, right, bottom, top, near, far; normals point into the view.
    std::array<Plane, 6> CalculateFrustumPlanes() const;
    // Whether the box touches the volume the planes enclose.
    static bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);

    // The image effects on this object (see above).
    std::vector<ImageEffect*> imageEffects() const;

    // Draws what this camera sees into its target texture now (its canvases, then its image
    // effects), through the renderer that exists; nothing without a target or a renderer.
    void Render();
    // The renderer installs the drawing of Render while it exists (empty: nothing).
    static void SetRenderHook(std::function<void(Camera&)> hook);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Vector2 TargetSize() const;
    // Camera space (x right, y up, z forward) to viewport and back.
    Vector3 ViewToViewport(Vector3 view) const;
    Vector3 ViewportToView(Vector3 viewport) const;

    bool orthographic_ = false;
    float orthographicSize_ = 5;
    float fieldOfView_ = 60;
    float near_ = 0.3f;
    float far_ = 1000;
    Rect rect_{0, 0, 1, 1};
    float depth_ = 0;
    Color background_{0.19f, 0.3f, 0.47f, 0};
    std::shared_ptr<RenderTexture> target_;
};

}  // namespace engine
