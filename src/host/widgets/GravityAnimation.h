#pragma once
// GravityAnimation: parallax movement of `target` (its own transform when not set) from the
// device's tilt. Creation switches the gyroscope on. Every frame the attitude's x and y
// (clamped to −1..1) are compared with the last frame's: a change of at least `change` moves
// the local x (or y) by the change times (max − min) / `speed` (`meanX`, `meanY`), reversed by
// `isReverseX` / `isReverseY`, clamped to the bounds; a smaller change moves nothing and is lost
// (the next frame measures from the new attitude).
//
// A non-finite position is never written: a `speed` of 0 leaves the axis still, and bounds
// given the wrong way round are used as the range between them.
//
// NOT thread safe: main thread only.

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace host {

class GravityAnimation : public engine::Component {
public:
    engine::Ref<engine::Transform> target;
    bool isReverseX = false;
    bool isReverseY = false;
    float maxX = 0, minX = 0, maxY = 0, minY = 0;
    float change = 0.01f;
    float speed = 0.3f;
    engine::Vector2 lastAttitude{};
    float meanX = 0, meanY = 0;

    static void Register();

protected:
    void Awake() override;
    void Update() override;
};

}  // namespace host
