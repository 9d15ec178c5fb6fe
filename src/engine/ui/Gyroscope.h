#pragma once
// Gyroscope: the device attitude. Off until switched on; the attitude is set by the platform
// (on the desktop by the input file's "tilt" events) and reads as the identity while off.
//
// Thread safe: the values are guarded by a lock.

#include "engine/scene/Quaternion.h"

namespace engine {

class Gyroscope {
public:
    static bool enabled();
    static void SetEnabled(bool enabled);
    static Quaternion attitude();
    // Non-finite attitudes are refused with a warning.
    static void SetAttitude(Quaternion attitude);
    // Back to off and the identity (tests, a new App).
    static void Reset();
};

}  // namespace engine
