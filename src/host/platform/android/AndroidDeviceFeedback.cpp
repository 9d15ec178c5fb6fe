/*
 * Turns each feedback request into one static Java call on a class looked up once, at
 * construction.
 */
#include "host/platform/android/AndroidDeviceFeedback.h"

#include <cstdint>

namespace host {

AndroidDeviceFeedback::AndroidDeviceFeedback() : jc_(kAndroidClassName) {}

void AndroidDeviceFeedback::haptic(int type) {
    // The fixed-width cast matches Java's 32-bit int.
    jc_.CallStatic("haptic", {static_cast<std::int32_t>(type)});
}

void AndroidDeviceFeedback::requestPermission(const std::string& permission) {
    jc_.CallStatic("requestPermission", {permission});
}

}  // namespace host
