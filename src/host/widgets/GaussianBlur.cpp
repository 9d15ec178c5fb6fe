/*
 * Blurs a rendered image in a reduced work buffer and can animate the blur strength. OnEnable sets
 * the `rate` by which OnRenderImage shrinks the source, and AnimSetBlurSize changes the `BlurSize`
 * that the next rendered image uses.
 */
#include "host/widgets/GaussianBlur.h"

#include <cmath>

#include "engine/app/Time.h"
#include "engine/platform/Screen.h"
#include "engine/render/Graphics.h"
#include "engine/routine/Routine.h"
#include "engine/scene/GameObject.h"

namespace host {

void GaussianBlur::OnEnable() {
    rate = static_cast<float>(engine::Screen::height()) / 512;
    if (!engine::SystemInfo::supportsImageEffects() || !gaussianBlurShader ||
        !gaussianBlurShader->isSupported()) {
        SetEnabled(false);
    }
}

void GaussianBlur::OnDisable() {
    BlurBoxMaterial.reset();
}

engine::Material* GaussianBlur::material() {
    if (!BlurBoxMaterial && gaussianBlurShader) {
        BlurBoxMaterial = std::make_shared<engine::Material>(gaussianBlurShader);
        BlurBoxMaterial->name = "GaussianBlur (hidden)";
    }
    return BlurBoxMaterial.get();
}

void GaussianBlur::OnRenderImage(engine::RenderTexture& source,
                                 engine::RenderTexture& destination) {
    // A 1920x1080 source on a screen 1080 high has rate 2.109, which gives a work size of 910x512.
    // A rate of 0 or less yields 0 and so a plain copy.
    const int w = rate > 0 ? static_cast<int>(static_cast<float>(source.width) / rate) : 0;
    const int h = rate > 0 ? static_cast<int>(static_cast<float>(source.height) / rate) : 0;
    engine::Material* mat = BlurSize != 0 ? material() : nullptr;
    if (mat == nullptr || w <= 0 || h <= 0) {
        engine::Graphics::Blit(&source, &destination);
        return;
    }
    auto work = engine::RenderTexture::GetTemporary(w, h);
    auto other = engine::RenderTexture::GetTemporary(w, h);
    if (!work || !other) {
        engine::Graphics::Blit(&source, &destination);
    } else {
        engine::Graphics::Blit(&source, work.get());
        // Each round ends with its result back in `work`, which the next round and the final copy
        // read.
        for (int i = 0; i < 2; ++i) {
            mat->SetFloat("_blurSize", BlurSize);
            engine::Graphics::Blit(work.get(), other.get(), mat, 0);
            engine::Graphics::Blit(other.get(), work.get(), mat, 1);
        }
        engine::Graphics::Blit(work.get(), &destination);
    }
    // Checked one by one, since one buffer may have been obtained when the other was not.
    if (work) engine::RenderTexture::ReleaseTemporary(work);
    if (other) engine::RenderTexture::ReleaseTemporary(other);
}

void GaussianBlur::AnimSetBlurSize(float from, float target, float time) {
    if (!std::isfinite(from) || !std::isfinite(target) || !std::isfinite(time)) return;
    if (routineAnimSetBlurSize.IsRunning()) StopRoutine(routineAnimSetBlurSize);
    routineAnimSetBlurSize = StartRoutine(
        [this, from, target, time]() -> engine::Routine {
            float elapsed = 0;
            // A time of 0 or less skips the loop, which avoids the division and sets the target at
            // once.
            while (elapsed < time) {
                BlurSize = from + (target - from) * (elapsed / time);
                co_await engine::NextFrame();
                elapsed += engine::Time::deltaTime();
            }
            // The last step rarely lands exactly on `time`, so the end value is set explicitly.
            BlurSize = target;
        },
        "AnimSetBlurSize");
}

}  // namespace host
