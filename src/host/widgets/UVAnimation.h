#pragma once
// UVAnimation: scrolls the main texture of its renderer's material. When created it takes the
// renderer on its object (switching itself off without one) and sets "_TintColor" to
// matDefaultColor; on its first frame it takes the renderer's own material instance and applies
// the default offset and tiling; then every frame, unless both speeds are 0, the offset moves by
// speed x frame time (game time with pauseTimer, real time otherwise) and is brought back by 1
// once beyond 1 or -1. The material instance is dropped with the component.
//
// NOT thread safe: main thread only.

#include <memory>

#include "engine/scene/Ref.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshRenderer.h"

namespace host {

class UVAnimation : public engine::Component {
public:
    bool pauseTimer = false;
    engine::Vector2 uvDefaultTiling{1, 1};
    engine::Vector2 uvDefaultOffset{0, 0};
    engine::Vector2 uvOffsetSpeed{0, 0};
    engine::Color matDefaultColor = engine::Color::White();

    engine::Ref<engine::MeshRenderer> _renderer;
    std::shared_ptr<engine::Material> _mat;
    engine::Vector2 m_offset{0, 0};
    engine::Vector2 m_tiling{1, 1};

    UVAnimation() = default;
    // A copy (Instantiate) keeps the settings and takes its own renderer and material.
    UVAnimation(const UVAnimation& other)
        : engine::Component(other),
          pauseTimer(other.pauseTimer),
          uvDefaultTiling(other.uvDefaultTiling),
          uvDefaultOffset(other.uvDefaultOffset),
          uvOffsetSpeed(other.uvOffsetSpeed),
          matDefaultColor(other.matDefaultColor) {}

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace host
