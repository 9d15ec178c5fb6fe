#pragma once
// SchedulerMgr: named, repeating calls (SchedulerData), run as frame routines on a component
// of its own scene object "SchedulerMgr", which survives scene loads. That component also hosts
// frame routines that must outlive a scene (the finishing routine of the upgrade, the resource
// download routine).
//
// Instance() creates the object and component when there is none or it has been destroyed.
// Dispose() destroys the component (ending every scheduled call and routine on it) and forgets
// it. Instance() fills the GameMgr teardown step TeardownStep::SchedulerMgr with Dispose.
//
// Failures are logged, never thrown: CreateScheduler returns nullptr for an empty name or a
// missing callback.
//
// NOT thread safe: main thread only.

#include <map>
#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "host/core/SchedulerData.h"

namespace host {

class SchedulerMgr : public engine::Component {
public:
    static SchedulerMgr* Instance();
    // Destroys the component (if any) at once and forgets the instance.
    static void Dispose();
    // Makes GTools' motions (trackTarget, throwTarget) run as entries of this scheduler: every
    // frame (start interval 0, no run limit, interval 0) under the given name.
    static void InstallToolScheduler();

    // name -> entry. An entry whose routine has ended stays until its name is stopped or
    // reused, or StopAll runs.
    std::map<std::string, std::shared_ptr<SchedulerData>> schedulers;

    // Starts (or replaces, after Stop) the entry `name`; nullptr on error (logged). The result
    // is owned by the scheduler and stays valid while the entry is in `schedulers`.
    std::shared_ptr<SchedulerData> CreateScheduler(const std::string& name, float _startInterval,
                                                   int _runCount, float _timeInterval,
                                                   SchedulerCallback _callback);
    // Stops and removes one entry; an unknown name is ignored.
    void Stop(const std::string& name);
    // Logs "SchedulerMgr StopAll", stops every routine of this component (entries and any other
    // routine started on it) and empties the table.
    void StopAll();

protected:
    void OnDestroy() override;
};

}  // namespace host
