/*
 * Jitters a transform around its starting place and then puts it back. Shake picks the target and
 * starts ShakeRoutine, which sets an offset, waits one step and repeats until the time is used up.
 */
#include "host/widgets/GameObjectShake.h"

#include <random>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "host/logging/_l.h"

namespace host {

void GameObjectShake::Register() {
    engine::ComponentRegistry::Register<GameObjectShake>("GameObjectShake")
        .Field("shakeRate", &GameObjectShake::shakeRate)
        .Field("shakeTime", &GameObjectShake::shakeTime)
        .Field("shakeDertaTime", &GameObjectShake::shakeDertaTime)
        .Field("shakeChildPath", &GameObjectShake::shakeChildPath);
}

bool GameObjectShake::Shake() {
    engine::Transform* shaken = transform();
    if (!shakeChildPath.empty()) {
        shaken = transform()->Find(shakeChildPath);
        if (shaken == nullptr) {
            _l::e("GameObjectShake: no child at \"{0}\"", shakeChildPath);
            return false;
        }
    }
    return StartRoutine(ShakeRoutine(shaken)).valid();
}

engine::Routine GameObjectShake::ShakeRoutine(engine::Transform* shaken) {
    // The child may go before the routine ends (the routine ends with this component's object).
    const engine::Ref<engine::Transform> target(shaken);
    const engine::Vector3 start = shaken->localPosition();
    auto& random = engine::TweenManager::Random();
    auto offset = [&random](float rate) {
        // Rates of 0 or less give no movement on that axis; a negative rate would hand the
        // distribution a reversed range.
        return rate > 0 ? std::uniform_real_distribution<float>(-rate, rate)(random) : 0.0f;
    };
    // A step of 0 or less would never end the loop.
    const float step = shakeDertaTime > 0 ? shakeDertaTime : shakeTime;
    // With shakeTime 0.5 and a step of 0.2, offsets are set at 0, 0.2 and 0.4, and the start
    // position returns at 0.6.
    for (float counter = 0; counter < shakeTime && step > 0; counter += step) {
        if (!target) co_return;
        engine::Transform& t = *target;
        // Each offset is added to `start`, not to the current position, so the jitter does not
        // drift.
        t.SetLocalPosition(start + t.right() * offset(shakeRate.x) + t.up() * offset(shakeRate.y) +
                           t.forward() * offset(shakeRate.z));
        co_await engine::WaitForSeconds(step);
    }
    if (target) target->SetLocalPosition(start);
}

}  // namespace host
