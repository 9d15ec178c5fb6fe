#pragma once
// AndroidDeviceFeedback: haptics and runtime permission requests on Android, through the JNI
// layer: static calls of `void haptic(int)` and `void requestPermission(String)` on the Java
// class IDeviceFeedback::kAndroidClassName.
//
// Failures: a missing class or method, or a Java exception, is cleared and logged by the JNI
// layer; the call then does nothing. NOT thread safe beyond what engine::JavaClass allows: call
// on the main thread (as GTools does).

#include <string>

#include "engine/jni/JavaClass.h"
#include "host/util/DeviceFeedback.h"

namespace host {

class AndroidDeviceFeedback final : public IDeviceFeedback {
public:
    // Needs a running Java VM to find the class; without one IsAvailable() is false.
    AndroidDeviceFeedback();

    // True when the Java class was found.
    bool IsAvailable() const { return jc_.IsValid(); }

    void haptic(int type) override;
    void requestPermission(const std::string& permission) override;

private:
    engine::JavaClass jc_;
};

}  // namespace host
