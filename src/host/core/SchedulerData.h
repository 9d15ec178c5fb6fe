#pragma once
// SchedulerData: one named, repeating call of the scheduler (SchedulerMgr).
//
// The routine (RunFunction) waits `startInterval` seconds when that is above 0, then calls the
// callback `runCount` times (without end when 0 or less), waiting `timeInterval` seconds between
// calls (at least until the next frame). An exception from the callback is logged and the
// repetition goes on. Game seconds (the time scale applies).
//
// NOT thread safe: main thread only.

#include <functional>

#include "engine/routine/Routine.h"

namespace host {

using SchedulerCallback = std::function<void()>;

class SchedulerData {
public:
    float startInterval = 0;
    int runCount = 0;
    float timeInterval = 0;
    SchedulerCallback callback;
    engine::RoutineHandle handle;

    // The frame routine of this entry. The entry must outlive the routine: SchedulerMgr keeps
    // its entries in shared pointers and the routine holds one.
    engine::Routine RunFunction();
};

}  // namespace host
