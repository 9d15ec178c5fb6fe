#pragma once
// Internal: the block that a state shares with every reference made into it, so that a
// reference can tell whether its state is still open and release its registry slot safely.
//
// Threads: `L` is written only by the owner thread (at close) under `mutex`; the owner reads
// it without the lock, other threads only under it. `pending` is guarded by `mutex`.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct lua_State;

namespace engine {

class LuaState;

namespace detail {

struct LuaAnchor {
    lua_State* L = nullptr;
    LuaState* owner = nullptr;
    std::thread::id ownerThread;
    std::mutex mutex;
    std::vector<int> pending;  // registry slots dropped on other threads
    std::atomic<bool> hasPending{false};

    bool OnOwnerThread() const { return std::this_thread::get_id() == ownerThread; }
    // Releases a registry slot now (owner thread) or queues it (other threads).
    void Release(int ref);
    // Releases the queued slots; owner thread only.
    void DrainPending();
    // Marks the state closed; owner thread only.
    void Close();
};

}  // namespace detail
}  // namespace engine
