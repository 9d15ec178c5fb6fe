#include "host/core/SchedulerData.h"

#include <exception>

#include "host/logging/_l.h"

namespace host {

engine::Routine SchedulerData::RunFunction() {
    if (startInterval > 0) co_await engine::WaitForSeconds(startInterval);
    if (!callback) {
        _l::e("SchedulerCallback is null");
        co_return;
    }
    int count = 0;
    while (true) {
        if (runCount > 0 && count >= runCount) co_return;
        try {
            callback();
        } catch (const std::exception& ex) {
            _l::e(ex);
        } catch (...) {
            _l::e("SchedulerCallback threw a non-standard exception");
        }
        ++count;
        // An interval of 0 or less still waits for the next frame, so a call without end never
        // blocks the frame.
        if (timeInterval > 0) {
            co_await engine::WaitForSeconds(timeInterval);
        } else {
            co_await engine::NextFrame();
        }
    }
}

}  // namespace host
