#include "engine/bundle/BundleWorkers.h"

// Threads: any thread posts; the workers take jobs. `mutex_` guards the queue, the stop flag
// and the thread list; it is never held while a job runs. The pool lives in a function-local
// static: its destructor (at exit) sets the stop flag, wakes every worker and joins them, and
// `gShutDown` (trivially destructible, so still readable afterwards) turns later Posts away.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

std::atomic<bool> gShutDown{false};

class Pool {
public:
    ~Pool() {
        gShutDown.store(true, std::memory_order_release);
        std::vector<std::thread> threads;
        std::deque<std::function<void()>> dropped;  // destroyed after the lock is released
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            dropped = std::move(queue_);
            threads = std::move(threads_);
        }
        wake_.notify_all();
        for (auto& thread : threads)
            thread.join();
    }

    bool Post(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        if (stop_) return false;
        if (threads_.empty() && !Start()) return false;
        queue_.push_back(std::move(job));
        lock.unlock();
        wake_.notify_one();
        return true;
    }

    int Size() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(threads_.size());
    }

private:
    // Starts the workers; called with `mutex_` held. Keeps those that could be started.
    bool Start() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned wanted = std::clamp(cores > 1 ? cores - 1 : 2u, 2u, 8u);
        for (unsigned i = 0; i < wanted; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (...) {
                break;  // out of threads: run with the ones there are
            }
        }
        return !threads_.empty();
    }

    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                job();
            } catch (...) {
                // Jobs report their own failures; a stray exception must not end the worker.
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

bool BundleWorkers::Post(std::function<void()> job) {
    if (gShutDown.load(std::memory_order_acquire)) return false;
    try {
        return ThePool().Post(std::move(job));
    } catch (...) {
        return false;  // the queue could not grow
    }
}

int BundleWorkers::Size() {
    if (gShutDown.load(std::memory_order_acquire)) return 0;
    return ThePool().Size();
}

}  // namespace engine
