/*
 * Runs one script callable per call and logs a std::exception thrown by it.
 */
#include "host/net/script/UpdateListener.h"

#include "host/logging/_l.h"

namespace host {

void UpdateListener::Call(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (const std::exception& e) {
        _l::e(e);
    }
}

}  // namespace host
