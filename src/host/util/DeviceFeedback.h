#pragma once
// IDeviceFeedback: haptic feedback and runtime permission requests of the device, behind which
// GTools.Vibration and GTools.RequestPermission sit.
//
// Implementations: RecordingDeviceFeedback (the desktop: records each call, does nothing else)
// and, in an Android build, AndroidDeviceFeedback (src/host/platform/android), which calls the
// static methods `void haptic(int)` and `void requestPermission(String)` of the one Java class
// named by kAndroidClassName. The Android side of the application must provide that class.
//
// Failures are reported, not raised: an implementation logs what it could not do.
// Threads: RecordingDeviceFeedback may be called from any thread; others follow GTools (main
// thread).

#include <mutex>
#include <string>
#include <vector>

namespace host {

class IDeviceFeedback {
public:
    // The Java class whose static `haptic(int)` and `requestPermission(String)` the Android
    // build calls.
    static constexpr const char* kAndroidClassName = "com.brightkite.base.DeviceFeedback";

    virtual ~IDeviceFeedback() = default;
    // 1 light, 2 medium, 3 heavy impact (other values never reach here).
    virtual void haptic(int type) = 0;
    // The Android permission name, e.g. "android.permission.CAMERA".
    virtual void requestPermission(const std::string& permission) = 0;
};

// The desktop implementation: records each call and does nothing else.
class RecordingDeviceFeedback final : public IDeviceFeedback {
public:
    void haptic(int type) override;
    void requestPermission(const std::string& permission) override;
    // "haptic:<n>" and "permission:<name>" in call order.
    std::vector<std::string> Calls() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace host
