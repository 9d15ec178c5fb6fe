#pragma once
// Restores the Lua stack top on scope exit, so that every host-side operation leaves the
// stack as it found it. lua_settop never raises.

#include <lua5.3/lua.hpp>

namespace engine {

class LuaStackGuard {
public:
    explicit LuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~LuaStackGuard() { lua_settop(L_, top_); }
    // The top the stack is restored to.
    int Top() const { return top_; }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

private:
    lua_State* L_;
    int top_;
};

}  // namespace engine
