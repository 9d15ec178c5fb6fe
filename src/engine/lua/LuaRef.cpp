/*
 * Ties host-held Lua values to registry slots through an anchor that a state shares with its
 * references. FromStack takes a slot, and the last copy's Holder gives it back through Release,
 * directly on the owner thread or by way of a queue that DrainPending empties. Close clears the
 * anchor's state pointer, after which references push nil and released slots are simply forgotten.
 */
#include "engine/lua/LuaRef.h"

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaState.h"

namespace engine {

namespace detail {

void LuaAnchor::Release(int ref) {
    if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
    if (OnOwnerThread()) {
        if (L != nullptr) luaL_unref(L, LUA_REGISTRYINDEX, ref);
        return;
    }
    std::lock_guard lock(mutex);
    if (L != nullptr) {
        pending.push_back(ref);
        hasPending.store(true, std::memory_order_release);
    }
}

void LuaAnchor::DrainPending() {
    if (!hasPending.load(std::memory_order_acquire)) return;
    std::vector<int> refs;
    {
        std::lock_guard lock(mutex);
        // The swap and the flag reset share one lock, so a slot queued meanwhile is either in this
        // batch or sets the flag again.
        refs.swap(pending);
        hasPending.store(false, std::memory_order_relaxed);
    }
    if (L == nullptr) return;
    for (int ref : refs)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void LuaAnchor::Close() {
    std::lock_guard lock(mutex);
    L = nullptr;
    owner = nullptr;
    pending.clear();
}

}  // namespace detail

// Shares ownership of the anchor, so the last reference can be released after the LuaState is
// gone.
struct LuaRef::Holder {
    std::shared_ptr<detail::LuaAnchor> anchor;
    int ref = LUA_NOREF;
    ~Holder() { anchor->Release(ref); }
};

LuaRef LuaRef::FromStack(lua_State* L, int index) {
    LuaRef result;
    LuaState* state = LuaState::From(L);
    if (state == nullptr || lua_isnoneornil(L, index)) return result;
    const auto& anchor = state->Anchor();
    anchor->DrainPending();
    // luaL_ref pops what it stores, so it gets a copy and the caller's stack keeps its height.
    lua_pushvalue(L, index);
    auto holder = std::make_shared<Holder>();
    holder->anchor = anchor;
    holder->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    result.holder_ = std::move(holder);
    return result;
}

bool LuaRef::Valid() const {
    if (!holder_) return false;
    auto& anchor = *holder_->anchor;
    if (anchor.OnOwnerThread()) return anchor.L != nullptr;
    // Close writes L under this mutex, so other threads have to lock to read it.
    std::lock_guard lock(anchor.mutex);
    return anchor.L != nullptr;
}

void LuaRef::Push(lua_State* L) const {
    if (holder_ && holder_->anchor->L != nullptr) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
    } else {
        lua_pushnil(L);
    }
}

LuaState* LuaRef::State() const {
    if (!holder_ || holder_->anchor->L == nullptr) return nullptr;
    return holder_->anchor->owner;
}

bool LuaRef::OnOwnerThread() const {
    return holder_ && holder_->anchor->OnOwnerThread();
}

lua_State* LuaRef::MainThread() const {
    return holder_ ? holder_->anchor->L : nullptr;
}

lua_State* LuaRef::PushOnMainThread() const {
    if (!holder_) return nullptr;
    lua_State* L = holder_->anchor->L;
    if (L != nullptr) lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
    return L;
}

bool LuaRef::PushIfMainThread(lua_State* L) const {
    if (!holder_ || L == nullptr || holder_->anchor->L != L) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
    return true;
}

}  // namespace engine
