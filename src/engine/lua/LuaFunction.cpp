/*
 * Calls a held Lua function in protected mode, turning an unusable function, a full stack or a Lua
 * error into a failed result.
 */
#include "engine/lua/LuaFunction.h"

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace engine {

LuaCallResult LuaFunction::CallWith(const LuaValue* args, std::size_t count) const {
    LuaCallResult result;
    // The thread is checked before any Lua stack is touched.
    if (!ref_.OnOwnerThread()) {
        result.error = "lua function is not valid";
        return result;
    }
    LuaState* state = ref_.State();
    lua_State* L = ref_.MainThread();
    if (state == nullptr || L == nullptr) {
        result.error = "lua function is not valid";
        return result;
    }
    state->Anchor()->DrainPending();
    LuaStackGuard guard(L);
    // The count is bounded before the cast to int, so a huge one cannot wrap.
    if (count > static_cast<std::size_t>(LUAI_MAXSTACK) ||
        !lua_checkstack(L, static_cast<int>(count) + 3)) {
        result.error = "lua stack overflow";
        state->ReportError(result.error);
        return result;
    }
    // The function goes below its arguments: with two, it sits at -3.
    ref_.Push(L);
    if (!lua_isfunction(L, -1)) {
        result.error = "lua function is not valid";
        return result;
    }
    for (std::size_t i = 0; i < count; ++i)
        args[i].Push(L);
    return state->ProtectedCall(L, static_cast<int>(count));
}

}  // namespace engine
