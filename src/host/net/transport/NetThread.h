#pragma once
// The threads of the game network, and an interruptible sleep for them.
//
// Stopping a network thread never waits for it: its owner clears the thread's running flag (or
// signals its StopSignal) and goes on, because the owner may be a thread that the stopped one is
// waiting for (a handler on the receive process thread cancelling a transport whose receive
// thread waits for the receive queue's lock). Every thread started here is remembered in one
// process-wide list; finished ones are joined whenever a new one starts, and JoinAll() joins the
// rest. The connection bridge's disposal calls JoinAll() on the main thread after every owner has
// been told to stop, so no network thread outlives it.
//
// A thread body never lets an exception out: it is logged and the thread ends.
// Everything here is safe to call from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class NetThread {
public:
    // Starts `body` on a new thread named `name` (for log lines).
    static std::shared_ptr<NetThread> Start(std::string name, std::function<void()> body);
    // Joins every thread started so far (the calling thread excepted), including threads that
    // the joined ones start meanwhile.
    static void JoinAll();
    // Threads started and not yet joined (for tests).
    static size_t Count();

    ~NetThread();

    // True until the body has returned.
    bool Alive() const { return !done_.load(); }
    bool IsCurrent() const { return std::this_thread::get_id() == id_; }
    // Waits until the body has returned or `timeout` has passed; true when it has returned.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Joins the thread (nothing on the thread itself or when already joined).
    void Join();

private:
    NetThread() = default;

    std::string name_;
    std::thread thread_;
    std::thread::id id_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;      // done_ for WaitFor, id_ before the body starts
    std::mutex joinMutex_;  // one joiner at a time
    std::condition_variable doneCv_;
};

// A stop flag with a sleep that the stop ends early.
class StopSignal {
public:
    // Sleeps `ms` milliseconds; false when stopped (before or during the sleep).
    bool SleepFor(std::int64_t ms);
    void Stop();
    bool Stopped() const { return stopped_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> stopped_{false};
};

}  // namespace host
