/*
 * Hands one call on to each widget's own static Register, keeping no state here.
 */
#include "host/widgets/MotionWidgets.h"

#include "host/widgets/GameObjectShake.h"
#include "host/widgets/GravityAnimation.h"
#include "host/widgets/JumpingNumber.h"

namespace host {

void RegisterMotionWidgets() {
    GameObjectShake::Register();
    GravityAnimation::Register();
    JumpingNumber::Register();
}

}  // namespace host
