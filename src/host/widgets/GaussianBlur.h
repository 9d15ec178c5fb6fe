#pragma once
// GaussianBlur: an image effect on a camera that blurs what it renders. When enabled, `rate`
// becomes screen height / 512, and the component switches itself off when the device cannot
// run image effects or the shader is missing or unsupported. Each rendered image is copied as
// it is when BlurSize is 0 (or there is no shader, or the work size source / rate truncates to
// 0 on either side); otherwise it is copied into a work buffer of that size, blurred twice
// (pass 0 into a second buffer, pass 1 back, "_blurSize" = BlurSize) and copied to the target.
// Work buffers are temporary targets, given back after use. The material is made on first use
// and dropped when the component is switched off.
//
// AnimSetBlurSize(from, target, time) animates BlurSize linearly on game time as a frame
// routine of the component (a new animation replaces a running one).
//
// NOT thread safe: main thread only.

#include <memory>

#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/Component.h"
#include "engine/ui/ImageEffect.h"
#include "engine/ui/Material.h"

namespace host {

class GaussianBlur : public engine::Component, public engine::ImageEffect {
public:
    std::shared_ptr<const engine::Shader> gaussianBlurShader;
    std::shared_ptr<engine::Material> BlurBoxMaterial;
    float BlurSize = 0.5f;
    engine::RoutineHandle routineAnimSetBlurSize;
    float rate = 2;

    GaussianBlur() = default;
    // A copy (Instantiate) keeps the shader and size and makes its own material.
    GaussianBlur(const GaussianBlur& other)
        : engine::Component(other),
          gaussianBlurShader(other.gaussianBlurShader),
          BlurSize(other.BlurSize),
          rate(other.rate) {}

    // The material, made from the shader on first use (nullptr without a shader).
    engine::Material* material();
    void AnimSetBlurSize(float from, float target, float time);
    void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace host
