/*
 * Records device calls as texts in one list, with one mutex guarding it so that entries from
 * several threads are kept whole and in order.
 */
#include "host/util/DeviceFeedback.h"

namespace host {

void RecordingDeviceFeedback::haptic(int type) {
    std::lock_guard lock(mutex_);
    calls_.push_back("haptic:" + std::to_string(type));
}

void RecordingDeviceFeedback::requestPermission(const std::string& permission) {
    std::lock_guard lock(mutex_);
    calls_.push_back("permission:" + permission);
}

// Returns a copy, which later calls do not change.
std::vector<std::string> RecordingDeviceFeedback::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingDeviceFeedback::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace host
