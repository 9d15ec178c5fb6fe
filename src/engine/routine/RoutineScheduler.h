#pragma once
// The scheduler of frame routines. Each routine belongs to an owner (a component's instance id,
// or 0 for none) and may carry a name; routines of an owner are stopped together when the owner
// is destroyed or its object is made inactive.
//
// The frame loop calls RunFramePhase() after Update (routines waiting for the next frame, for
// game or real seconds, for a predicate, or woken by a stopped routine they awaited) and
// RunEndOfFramePhase() after the interface pass. Routines resume in the order they were started.
// Routines that wait for seconds or a frame resume no earlier than the next frame.
//
// Stopping a routine that is running right now (a routine stopping itself or its owner) takes
// effect when it next waits. Stopping never runs the stopped routine's code again; the
// destructors of its locals run at once (or at its next wait when it is running).
//
// NOT thread safe: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/routine/Routine.h"

namespace engine {

class RoutineScheduler {
public:
    // Takes the routine and runs it at once up to its first wait. Returns an invalid handle for an
    // empty routine; the handle reads as not running when the routine ended during this call.
    static RoutineHandle Start(std::uint64_t owner, Routine routine, std::string name = {});

    // Calls `factory` (a lambda or other callable returning Routine) and keeps it alive for as
    // long as the routine runs, so a lambda's captures stay valid.
    template <typename F>
    requires std::is_invocable_r_v < Routine, std::decay_t<F>
    & > static RoutineHandle Start(std::uint64_t owner, F&& factory, std::string name = {}) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(factory));
        Routine routine = (*holder)();
        return StartKeeping(owner, std::move(routine), std::move(name), std::move(holder));
    }

    // Each returns how many routines it stopped.
    static int Stop(RoutineHandle handle);
    static int Stop(std::uint64_t owner, const std::string& name);
    static int StopAll(std::uint64_t owner);
    // Stops every routine (application end, tests).
    static void Clear();

    static bool IsRunning(RoutineHandle handle);
    static int Count(std::uint64_t owner);
    static int Count();

    // The clock the waits are measured against; set by the frame loop at the start of a frame.
    static void SetClock(std::int64_t frame, double gameTime, double realTime);
    static void RunFramePhase();
    static void RunEndOfFramePhase();

private:
    static RoutineHandle StartKeeping(std::uint64_t owner, Routine routine, std::string name,
                                      std::shared_ptr<void> keepAlive);
};

}  // namespace engine
