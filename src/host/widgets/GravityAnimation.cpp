/*
 * Turns the change in device tilt between two frames into a shift of the target's local position.
 * Awake picks the target and switches the sensor on, then Update runs both axes through MoveAxis
 * and stores the reading for the next frame.
 */
#include "host/widgets/GravityAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Gyroscope.h"

namespace host {
namespace {

// One axis: the new local coordinate, or `current` when the tilt change is too small or the
// factor is not finite. `mean` receives the factor when the axis moves.
float MoveAxis(float current, float last, float now, float change, float min, float max,
               float speed, bool reverse, float& mean) {
    // Written as a negated comparison so that a NaN reading also leaves the axis where it is.
    if (!(std::fabs(last - now) >= change)) return current;
    // With bounds -30 and 30 and speed 0.3 the factor is 200, so a tilt change of 0.05 shifts the
    // axis by 10.
    const float factor = (max - min) / speed;
    if (!std::isfinite(factor)) return current;
    mean = factor;
    const float step = (now - last) * factor;
    const float moved = reverse ? current + step : current - step;
    // std::clamp requires its low bound not to exceed the high one, hence the sorting.
    const float next = std::clamp(moved, std::min(min, max), std::max(min, max));
    return std::isfinite(next) ? next : current;
}

}  // namespace

// lastAttitude, meanX and meanY are left out because Update works them out at run time.
void GravityAnimation::Register() {
    engine::ComponentRegistry::Register<GravityAnimation>("GravityAnimation")
        .Field("target", &GravityAnimation::target)
        .Field("isReverseX", &GravityAnimation::isReverseX)
        .Field("isReverseY", &GravityAnimation::isReverseY)
        .Field("maxX", &GravityAnimation::maxX)
        .Field("minX", &GravityAnimation::minX)
        .Field("maxY", &GravityAnimation::maxY)
        .Field("minY", &GravityAnimation::minY)
        .Field("change", &GravityAnimation::change)
        .Field("speed", &GravityAnimation::speed);
}

void GravityAnimation::Awake() {
    if (!target) target = engine::Ref<engine::Transform>(transform());
    engine::Gyroscope::SetEnabled(true);
}

void GravityAnimation::Update() {
    if (!target) return;
    const engine::Quaternion attitude = engine::Gyroscope::attitude();
    const float x = std::clamp(attitude.x, -1.0f, 1.0f);
    const float y = std::clamp(attitude.y, -1.0f, 1.0f);
    engine::Vector3 p = target->localPosition();
    p.x = MoveAxis(p.x, lastAttitude.x, x, change, minX, maxX, speed, isReverseX, meanX);
    p.y = MoveAxis(p.y, lastAttitude.y, y, change, minY, maxY, speed, isReverseY, meanY);
    target->SetLocalPosition(p);
    // Stored even when neither axis moved. It starts at zero, so the first frame measures from
    // there.
    lastAttitude = {x, y};
}

}  // namespace host
