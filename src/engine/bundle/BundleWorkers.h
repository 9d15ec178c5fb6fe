#pragma once
// The worker threads that bundle requests run on: a small fixed pool shared by every bundle
// open and asset load, so that starting a load costs a queue push instead of a thread.
//
// Threads: Post may be called from any thread. The workers are started on the first Post
// (between 2 and 8 of them, one fewer than the machine's cores) and take jobs in the order
// they were posted; a job runs on exactly one worker. A job must not wait for another job
// (the pool is small and nothing would run it). Jobs must not throw; what they throw anyway
// is swallowed so that a worker never dies.
//
// Shutdown: at the end of the process the pool stops taking jobs, lets the running ones
// finish, drops the queued ones and joins its workers. A job therefore owns (through shared
// pointers) everything it touches; nothing may wait for a job that has not started.

#include <functional>

namespace engine {

class BundleWorkers {
public:
    // Queues `job` for a worker. False (and the job dropped) when no worker thread could be
    // started or the process is shutting down.
    static bool Post(std::function<void()> job);
    // The number of worker threads (0 until the first Post).
    static int Size();
};

}  // namespace engine
