/*
 * Maps points between world, camera, viewport and pixel space, and keeps the list of enabled
 * cameras. A world point goes into camera space by the inverse of the object's rotation, is scaled
 * to the viewport by the view's half height and aspect, then placed in pixels by pixelRect(); the
 * way back runs these steps in reverse. Rays and frustum planes use the same view sizes, so they
 * agree with the projection. OnEnable and OnDisable maintain the shared list that main() and
 * allCameras() filter.
 */
#include "engine/ui/Camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// Holds plain pointers in the order OnEnable ran; a camera stays listed until OnDisable erases it.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

// Dividing normal and distance by the same length keeps the plane in place and makes
// GetDistanceToPoint return true distances; the normal must not be zero.
Plane MakePlane(Vector3 normal, float distance) {
    const float length = normal.Length();
    return {normal * (1.0f / length), distance / length};
}

std::function<void(Camera&)>& RenderHook() {
    static std::function<void(Camera&)> hook;
    return hook;
}

}  // namespace

void Camera::SetRenderHook(std::function<void(Camera&)> hook) {
    RenderHook() = std::move(hook);
}

void Camera::Render() {
    // Calling an empty std::function throws, hence the test of the hook.
    if (target_ && RenderHook()) RenderHook()(*this);
}

Camera* Camera::main() {
    for (Camera* camera : EnabledCameras()) {
        if (camera->isActiveAndEnabled() && camera->gameObject()->CompareTag("MainCamera"))
            return camera;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* camera : EnabledCameras()) {
        if (camera->isActiveAndEnabled()) out.push_back(camera);
    }
    // The sort is stable, so cameras of equal depth stay in the order they were enabled.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
    return out;
}

void Camera::OnEnable() {
    EnabledCameras().push_back(this);
}

void Camera::OnDisable() {
    std::erase(EnabledCameras(), this);
}

void Camera::SetOrthographicSize(float size) {
    if (AcceptFinite(size, "Camera::SetOrthographicSize", name())) orthographicSize_ = size;
}

void Camera::SetFieldOfView(float degrees) {
    // Keeps the half angle below 90 degrees, where the tangent that gives the view height has no
    // finite value.
    if (AcceptFinite(degrees, "Camera::SetFieldOfView", name()))
        fieldOfView_ = std::clamp(degrees, 0.00001f, 179.0f);
}

void Camera::SetNearClipPlane(float distance) {
    if (AcceptFinite(distance, "Camera::SetNearClipPlane", name())) near_ = distance;
}

void Camera::SetFarClipPlane(float distance) {
    if (AcceptFinite(distance, "Camera::SetFarClipPlane", name())) far_ = distance;
}

void Camera::SetRect(Rect viewport) {
    if (AcceptFinite(viewport, "Camera::SetRect", name())) rect_ = viewport;
}

void Camera::SetDepth(float depth) {
    if (AcceptFinite(depth, "Camera::SetDepth", name())) depth_ = depth;
}

void Camera::SetBackgroundColor(Color color) {
    if (AcceptFinite(color, "Camera::SetBackgroundColor", name())) background_ = color;
}

Vector2 Camera::TargetSize() const {
    if (target_) return {static_cast<float>(target_->width), static_cast<float>(target_->height)};
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Rect Camera::pixelRect() const {
    const Vector2 size = TargetSize();
    // A rect of {0.5, 0, 0.5, 1} on a 1920x1080 target gives {960, 0, 960, 1080}.
    return {rect_.x * size.x, rect_.y * size.y, rect_.width * size.x, rect_.height * size.y};
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

// With orthographic size 5 and aspect 2 the half extents are 10 by 5, so the view point (5, 2.5)
// lands on (0.75, 0.75).
Vector3 Camera::ViewToViewport(Vector3 v) const {
    float halfHeight = orthographicSize_;
    // In perspective the view grows with depth: at 60 degrees and z = 10 the half height is about
    // 5.77.
    if (!orthographic_) halfHeight = std::abs(v.z) * std::tan(fieldOfView_ * 0.5f * kDegrees);
    const float halfWidth = halfHeight * aspect();
    // A point level with the eye in perspective, or a view of zero size, would divide by zero; it
    // gets the viewport's centre.
    if (halfHeight == 0 || halfWidth == 0) return {0.5f, 0.5f, v.z};
    float x = v.x / halfWidth, y = v.y / halfHeight;
    if (!orthographic_ && v.z < 0) x = -x, y = -y;  // behind the camera: mirrored as projected
    return {0.5f + 0.5f * x, 0.5f + 0.5f * y, v.z};
}

Vector3 Camera::ViewportToView(Vector3 p) const {
    float halfHeight = orthographicSize_;
    if (!orthographic_) halfHeight = std::abs(p.z) * std::tan(fieldOfView_ * 0.5f * kDegrees);
    const float halfWidth = halfHeight * aspect();
    return {(p.x - 0.5f) * 2 * halfWidth, (p.y - 0.5f) * 2 * halfHeight, p.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Transform* eye = transform();
    // The transform's scale is left out, so z stays a distance in world units.
    return ViewToViewport(Quaternion::Inverse(eye->rotation()) * (world - eye->position()));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    const Transform* eye = transform();
    return eye->position() + eye->rotation() * ViewportToView(viewport);
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
    const Rect r = pixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
    const Rect r = pixelRect();
    if (r.width <= 0 || r.height <= 0) return {0, 0, screen.z};
    return {(screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
    const Vector3 viewport = ScreenToViewportPoint({screen.x, screen.y, near_});
    const Vector3 start = ViewportToWorldPoint(viewport);
    if (orthographic_) return {start, transform()->forward()};
    // A second point one unit deeper at the same viewport position gives the direction;
    // orthographic rays are parallel and need none.
    const Vector3 further = ViewportToWorldPoint({viewport.x, viewport.y, near_ + 1});
    return {start, Normalized(further - start)};
}

std::array<Plane, 6> Camera::CalculateFrustumPlanes() const {
    const float a = aspect();
    std::array<Plane, 6> view;
    if (orthographic_) {
        const float h = orthographicSize_, w = h * a;
        // A point is inside a plane when its distance is not negative: normal (1, 0, 0) with
        // distance w means x >= -w.
        view = {Plane{{1, 0, 0}, w},  Plane{{-1, 0, 0}, w},     Plane{{0, 1, 0}, h},
                Plane{{0, -1, 0}, h}, Plane{{0, 0, 1}, -near_}, Plane{{0, 0, -1}, far_}};
    } else {
        const float t = std::tan(fieldOfView_ * 0.5f * kDegrees);
        // The four side planes pass through the eye, so their distance is 0. At 90 degrees and
        // aspect 1, t is 1 and the left plane keeps points with x + z >= 0.
        view = {MakePlane({1, 0, t * a}, 0), MakePlane({-1, 0, t * a}, 0), MakePlane({0, 1, t}, 0),
                MakePlane({0, -1, t}, 0),    Plane{{0, 0, 1}, -near_},     Plane{{0, 0, -1}, far_}};
    }
    const Transform* eye = transform();
    const Quaternion rotation = eye->rotation();
    const Vector3 origin = eye->position();
    std::array<Plane, 6> world;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const Vector3 normal = rotation * view[i].normal;
        // Moves the plane from camera to world space: with the eye at z = 10 looking along +z, a
        // near plane of 0.3 gets distance -0.3 - 10 = -10.3, so inside means z >= 10.3.
        world[i] = {normal, view[i].distance - Dot(normal, origin)};
    }
    return world;
}

bool Camera::TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds) {
    const Vector3 lo = bounds.min(), hi = bounds.max();
    for (const Plane& plane : planes) {
        // Takes the box corner furthest along the normal, such as lo.x for normal (-1, 0, 0); if
        // even that corner is behind the plane, the whole box is.
        const Vector3 farthest{plane.normal.x >= 0 ? hi.x : lo.x, plane.normal.y >= 0 ? hi.y : lo.y,
                               plane.normal.z >= 0 ? hi.z : lo.z};
        if (plane.GetDistanceToPoint(farthest) < 0) return false;
    }
    return true;
}

std::vector<ImageEffect*> Camera::imageEffects() const {
    std::vector<ImageEffect*> out;
    for (Component* component : gameObject()->GetComponents()) {
        if (!component->isActiveAndEnabled()) continue;
        if (auto* effect = dynamic_cast<ImageEffect*>(component)) out.push_back(effect);
    }
    return out;
}

}  // namespace engine
