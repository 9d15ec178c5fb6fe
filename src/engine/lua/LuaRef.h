#pragma once
// A host-held reference to one Lua value (a slot of the Lua registry).
//
// Copies share one registry slot; the slot is released when the last copy goes. A reference
// that outlives its state is inert: it is no longer Valid() and pushes nil. Copying and
// destroying references is safe from any thread: a reference dropped on a thread other than
// the state's owner thread is queued and released by the owner at its next LuaState::Tick()
// or at the next reference made there. Every other use (Push) belongs to the owner thread.

#include <memory>

struct lua_State;

namespace engine {

class LuaState;

namespace detail {
struct LuaAnchor;
}

class LuaRef {
public:
    LuaRef() = default;

    // Takes a new reference to the value at `index` of `L`'s stack (which must belong to a
    // state made by LuaState); nil gives an empty reference. Leaves the stack unchanged.
    static LuaRef FromStack(lua_State* L, int index);

    // True while it refers to a value and its state is open.
    bool Valid() const;
    // Pushes the value on `L` (a thread of the same state), or nil when not Valid().
    void Push(lua_State* L) const;
    // The owning state, or nullptr once it is closed (or for an empty reference). Owner
    // thread only, as MainThread().
    LuaState* State() const;
    // The state's main thread, or nullptr once it is closed.
    lua_State* MainThread() const;
    // Pushes the value on the state's main thread and returns that thread; nullptr, with
    // nothing pushed, for an empty reference or a closed state. Owner thread only.
    lua_State* PushOnMainThread() const;
    // Pushes the value on `L` when `L` is the state's main thread; false, with nothing pushed,
    // otherwise (an empty reference, a closed state, another state). Owner thread only.
    bool PushIfMainThread(lua_State* L) const;
    // True on the owning state's thread (false for an empty reference).
    bool OnOwnerThread() const;
    // True when both refer to the very same registry slot.
    bool SameSlot(const LuaRef& other) const { return holder_ == other.holder_; }

private:
    struct Holder;
    std::shared_ptr<const Holder> holder_;
};

}  // namespace engine
