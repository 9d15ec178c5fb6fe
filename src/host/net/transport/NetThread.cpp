/*
 * Runs each body on its own std::thread and remembers it in one process-wide list. Start adds to
 * the list and takes out finished threads, JoinAll empties it, and the destructor deals with a
 * thread that is still unjoined. The registry lock covers the list alone and is released before a
 * join, because the thread being joined may itself call Start and need that lock.
 */
#include "host/net/transport/NetThread.h"

#include <exception>
#include <vector>

#include "host/logging/_l.h"

namespace host {
namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::vector<std::shared_ptr<NetThread>>& Registry() {
    static std::vector<std::shared_ptr<NetThread>> threads;
    return threads;
}

}  // namespace

std::shared_ptr<NetThread> NetThread::Start(std::string name, std::function<void()> body) {
    std::shared_ptr<NetThread> t(new NetThread());
    t->name_ = std::move(name);
    // The thread gets a plain pointer: `t`, and then the registry, keeps the object alive until
    // the join.
    NetThread* self = t.get();
    {
        // The body waits for this lock, so id_ is written before anything reads it.
        std::lock_guard lock(t->mutex_);
        t->thread_ = std::thread([self, body = std::move(body)] {
            { std::lock_guard started(self->mutex_); }
            try {
                body();
            } catch (const std::exception& e) {
                _l::e("{0} thread error: {1}", self->name_, e.what());
            } catch (...) {
                _l::e("{0} thread error", self->name_);
            }
            // Set and notified under mutex_, so that WaitFor cannot test the flag, miss the
            // wake-up and sleep out its time-out.
            std::lock_guard done(self->mutex_);
            self->done_.store(true);
            self->doneCv_.notify_all();
        });
        t->id_ = t->thread_.get_id();
    }
    // Finished threads are joined here so that the list stays short.
    std::vector<std::shared_ptr<NetThread>> finished;
    {
        std::lock_guard lock(RegistryMutex());
        auto& threads = Registry();
        for (auto it = threads.begin(); it != threads.end();) {
            // Such a thread has only its last few instructions left, so the join below hardly
            // waits.
            if (!(*it)->Alive()) {
                finished.push_back(std::move(*it));
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
        threads.push_back(t);
    }
    for (auto& f : finished)
        f->Join();
    return t;
}

void NetThread::JoinAll() {
    // Joined threads may have started others, which land in the emptied list, so this repeats
    // until a pass finds nothing. If A starts B, pass one joins A and pass two joins B.
    for (;;) {
        std::vector<std::shared_ptr<NetThread>> threads;
        {
            std::lock_guard lock(RegistryMutex());
            threads.swap(Registry());
        }
        if (threads.empty()) return;
        std::vector<std::shared_ptr<NetThread>> self;
        for (auto& t : threads) {
            if (t->IsCurrent()) {
                self.push_back(t);  // a thread cannot join itself; keep it for later
            } else {
                t->Join();
            }
        }
        if (!self.empty()) {
            std::lock_guard lock(RegistryMutex());
            for (auto& t : self)
                Registry().push_back(t);
            // Another pass would find the caller's own entry again and never end.
            return;
        }
    }
}

size_t NetThread::Count() {
    std::lock_guard lock(RegistryMutex());
    return Registry().size();
}

NetThread::~NetThread() {
    // The last owner is normally the registry after a join; a thread still joinable here was
    // never joined (the registry was bypassed) and must not terminate the process.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool NetThread::WaitFor(std::chrono::milliseconds timeout) {
    // The body is still running if it asks about itself, so waiting could only time out.
    if (IsCurrent()) return false;
    std::unique_lock lock(mutex_);
    return doneCv_.wait_for(lock, timeout, [this] { return done_.load(); });
}

void NetThread::Join() {
    if (IsCurrent()) return;
    // Two simultaneous joins of one std::thread are undefined; the second caller waits here and
    // then finds it no longer joinable.
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

bool StopSignal::SleepFor(std::int64_t ms) {
    std::unique_lock lock(mutex_);
    // Zero or a negative time skips the wait and just reports the flag.
    if (ms > 0) {
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_.load(); });
    }
    return !stopped_.load();
}

void StopSignal::Stop() {
    std::lock_guard lock(mutex_);
    stopped_.store(true);
    cv_.notify_all();
}

}  // namespace host
