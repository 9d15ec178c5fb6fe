/*
 * Small per-object behaviours driven by the engine's lifecycle calls: turning, facing a camera,
 * following, timing out, filling an image. They share no state; the two camera-facing ones have a
 * common base that holds the camera. Those two work in LateUpdate, after the frame's Update calls,
 * whereas the follower moves in Update.
 */
#include "host/widgets/SmallBehaviours.h"

#include <algorithm>

#include "engine/app/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ScrollRect.h"

namespace host {

using engine::Quaternion;
using engine::Time;
using engine::Vector3;

bool CameraFacing::SetLookCamera(engine::Component* camera) {
    auto* typed = dynamic_cast<engine::Camera*>(camera);
    if (camera != nullptr && typed == nullptr) return false;
    lookCamera = typed;
    return true;
}

engine::Component* CameraFacing::lookCameraComponent() const {
    return lookCamera.get();
}

void Rotate::Start() {
    angle = transform()->eulerAngles();
}

void Rotate::Update() {
    // The sum is kept in angle and not read back from the transform: at 0.02 s a frame, y grows by
    // 2 degrees.
    angle.y += Time::deltaTime() * 100;
    transform()->SetEulerAngles(angle);
}

void ShieldRotate::Update() {
    // Not scaled by frame time: 30 frames a second give 60 degrees a second, 60 give 120.
    transform()->Rotate(Vector3{0, -2, 0});
}

void UISimpleRotate::OnEnable() {
    transform()->SetLocalRotation(Quaternion::identity());
}

void UISimpleRotate::OnDisable() {
    transform()->SetLocalRotation(Quaternion::identity());
}

void UISimpleRotate::Update() {
    transform()->Rotate(Vector3{0, 0, -Time::deltaTime() * RotateSpeed});
}

void BloodLookAt::LateUpdate() {
    const engine::Camera* camera = lookCamera.get();
    if (camera == nullptr) return;
    const Vector3 own = transform()->position();
    const Vector3 eye = camera->transform()->position();
    // Own (3, 1, 0) and camera (9, 4, -4) give back (0, 3, -4) and forward (0, -3, 4); the x
    // difference of 6 is dropped.
    const Vector3 back{0, eye.y - own.y, eye.z - own.z};
    if (back.y == 0 && back.z == 0) return;  // level with the camera: no direction to face
    // Forward opposite to `back`, so that the back axis points along it.
    transform()->SetRotation(Quaternion::LookRotation(Vector3{0, -back.y, -back.z}));
}

void UiLookAt::LateUpdate() {
    const engine::Camera* camera = lookCamera.get();
    if (camera == nullptr) return;
    const Vector3 own = transform()->position();
    const Vector3 eye = camera->transform()->position();
    transform()->LookAt(Vector3{own.x, eye.y, eye.z});
}

void CameraFollow::Init(engine::Transform* player) {
    if (player == nullptr) return;
    _player = player;
    offset = player->position() - transform()->position();
    _init = true;
}

void CameraFollow::Update() {
    const engine::Transform* player = _player.get();
    if (!_init || player == nullptr) return;
    // At 0.02 s the step is a tenth of the remaining way; the cap, reached at 0.2 s, keeps a long
    // frame from overshooting.
    const float t = std::min(Time::deltaTime() * 5, 1.0f);
    const Vector3 from = transform()->position();
    const Vector3 to = player->position() - offset;
    transform()->SetPosition(from + (to - from) * t);
}

void AutoDestroy::Update() {
    activeTime += Time::deltaTime();
    // The comparison is strict: with lifeTime 1 and frames of 0.25 s, the object outlasts the
    // fourth update (1.0) and goes on the fifth (1.25).
    if (activeTime > lifeTime) engine::Object::Destroy(gameObject());
}

void ExtendScrollBar::Update() {
    engine::Image* fill = fillImg.get();
    const engine::Scrollbar* bar = scrollbar.get();
    if (fill != nullptr && bar != nullptr) fill->SetFillAmount(bar->value());
}

void ReApplyShaders::Awake() {
    renderers.clear();
    materials.clear();
    shaders.clear();
    for (engine::MeshRenderer* renderer :
         gameObject()->GetComponentsInChildren<engine::MeshRenderer>(true)) {
        renderers.emplace_back(renderer);
        // materials and shaders share their indices, but a renderer without a material is in
        // renderers only: three renderers, one of them bare, give 3, 2 and 2 entries.
        if (const auto& material = renderer->sharedMaterial()) {
            materials.push_back(material);
            shaders.push_back(material->shaderName());
        }
    }
}

}  // namespace host
