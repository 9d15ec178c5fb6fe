#pragma once
// Small components of the object templates: continuous rotations, facing the camera, following
// a target, self-destruction, a scroll bar fill and shader re-application.
//
//   Rotate          every frame adds frame time x 100 degrees to angle.y (angle is taken from
//                   the object's world rotation on its first frame) and sets the world rotation
//   ShieldRotate    every frame turns the local rotation by -2 degrees about y (per frame)
//   UISimpleRotate  every frame turns the local rotation by -frame time x RotateSpeed degrees
//                   about z; switching it on or off resets the local rotation to none
//   BloodLookAt     after the frame updates, with lookCamera set, turns about x only so that
//                   the back axis points along (0, camera y - own y, camera z - own z)
//   UiLookAt        after the frame updates, with lookCamera set, looks at the point
//                   (own x, camera y, camera z)
//   CameraFollow    Init(player) stores offset = player position - own position; every frame
//                   after that the object moves towards player position - offset by the
//                   fraction frame time x 5 (at most 1)
//   AutoDestroy     adds the frame time to activeTime (0 on the first frame) and destroys its
//                   object once activeTime exceeds lifeTime
//   ExtendScrollBar every frame, with fillImg set, sets its fill amount to the bar's value
//   ReApplyShaders  collects the renderers below the object (with their materials and shader
//                   names) when created; the shader look-up again is for the authoring editor
//                   only, which this host never is, so nothing is re-assigned
//
// Frame times are the game clock's. NOT thread safe: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class Camera;
class Image;
class Material;
class MeshRenderer;
class Scrollbar;
class Transform;
}  // namespace engine

namespace host {

// What BloodLookAt and UiLookAt share: the camera to face. The component forms serve code that
// does not include Camera.h.
class CameraFacing : public engine::Component {
public:
    engine::Ref<engine::Camera> lookCamera;
    // False (and no change) when `camera` is not a Camera; nullptr clears it.
    bool SetLookCamera(engine::Component* camera);
    engine::Component* lookCameraComponent() const;
};

class Rotate : public engine::Component {
public:
    engine::Vector3 angle{};

protected:
    void Start() override;
    void Update() override;
};

class ShieldRotate : public engine::Component {
protected:
    void Update() override;
};

class UISimpleRotate : public engine::Component {
public:
    float RotateSpeed = 200;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};

class BloodLookAt : public CameraFacing {
protected:
    void LateUpdate() override;
};

class UiLookAt : public CameraFacing {
protected:
    void LateUpdate() override;
};

class CameraFollow : public engine::Component {
public:
    engine::Vector3 offset{};
    engine::Ref<engine::Transform> _player;
    bool _init = false;

    // A null player leaves the component uninitialised.
    void Init(engine::Transform* player);

protected:
    void Update() override;
};

class AutoDestroy : public engine::Component {
public:
    float lifeTime = 1;
    float activeTime = 0;

protected:
    void Start() override { activeTime = 0; }
    void Update() override;
};

class ExtendScrollBar : public engine::Component {
public:
    engine::Ref<engine::Scrollbar> scrollbar;
    engine::Ref<engine::Image> fillImg;

protected:
    void Update() override;
};

class ReApplyShaders : public engine::Component {
public:
    std::vector<engine::Ref<engine::MeshRenderer>> renderers;
    std::vector<std::shared_ptr<engine::Material>> materials;
    std::vector<std::string> shaders;

protected:
    void Awake() override;
};

}  // namespace host
