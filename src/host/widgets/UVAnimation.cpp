/*
 * Scrolls a texture by advancing m_offset each frame and writing it to the material that Start
 * took from the renderer found in Awake. Until then _mat is null and Update does nothing.
 */
#include "host/widgets/UVAnimation.h"

#include "engine/app/Time.h"
#include "engine/scene/GameObject.h"

namespace host {
namespace {

// Shifts by one at most: 1.25 becomes 0.25, -1.25 becomes -0.25, and exactly 1 or -1 stays.
float Wrap(float v) {
    if (v > 1) return v - 1;
    if (v < -1) return v + 1;
    return v;
}

}  // namespace

void UVAnimation::Awake() {
    _renderer = GetComponent<engine::MeshRenderer>();
    if (!_renderer) {
        SetEnabled(false);
        return;
    }
    _renderer->material()->SetColor("_TintColor", matDefaultColor);
}

void UVAnimation::Start() {
    engine::MeshRenderer* renderer = _renderer.get();
    if (renderer == nullptr) return;
    _mat = renderer->material();
    m_offset = uvDefaultOffset;
    m_tiling = uvDefaultTiling;
    _mat->SetMainTextureOffset(m_offset);
    _mat->SetMainTextureScale(m_tiling);
}

void UVAnimation::Update() {
    if (!_mat || (uvOffsetSpeed.x == 0 && uvOffsetSpeed.y == 0)) return;
    const float dt = pauseTimer ? engine::Time::deltaTime() : engine::Time::unscaledDeltaTime();
    m_offset = {Wrap(m_offset.x + uvOffsetSpeed.x * dt), Wrap(m_offset.y + uvOffsetSpeed.y * dt)};
    _mat->SetMainTextureOffset(m_offset);
}

void UVAnimation::OnDestroy() {
    if (engine::MeshRenderer* renderer = _renderer.get()) {
        // Clears the renderer only while it still uses the instance taken in Start, so a material
        // set since then stays.
        if (renderer->hasInstance() && renderer->sharedMaterial() == _mat)
            renderer->SetMaterial(nullptr);
    }
    _mat.reset();
}

}  // namespace host
