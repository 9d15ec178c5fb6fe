#pragma once
// GameObjectShake: random jitter of an object (or of the child at `shakeChildPath`) for a while.
// Shake() starts a frame routine of the component: every `shakeDertaTime` game seconds, while
// less than `shakeTime` has passed, the local position becomes the remembered one plus a random
// offset of up to `shakeRate` along the object's right, up and forward axes; then the
// remembered position comes back. A `shakeChildPath` that names no child logs an error and
// starts nothing.
//
// NOT thread safe: main thread only.

#include <string>

#include "engine/base/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"

namespace host {

class GameObjectShake : public engine::Component {
public:
    engine::Vector3 shakeRate{0.1f, 0.1f, 0.1f};
    float shakeTime = 0.5f;
    float shakeDertaTime = 0.1f;
    std::string shakeChildPath;

    // False when nothing was started (no such child, or an inactive object).
    bool Shake();

    // Registers the component type "GameObjectShake" and its four fields.
    static void Register();

private:
    engine::Routine ShakeRoutine(engine::Transform* shaken);
};

}  // namespace host
