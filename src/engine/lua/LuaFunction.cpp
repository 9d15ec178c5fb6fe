#include "engine/lua/LuaFunction.h"

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace engine {

LuaCallResult LuaFunction::CallWith(const std::vector<LuaValue>& args) const {
    LuaCallResult result;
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
    if (!lua_checkstack(L, static_cast<int>(args.size()) + 3)) {
        result.error = "lua stack overflow";
        state->ReportError(result.error);
        return result;
    }
    ref_.Push(L);
    if (!lua_isfunction(L, -1)) {
        result.error = "lua function is not valid";
        return result;
    }
    for (const auto& arg : args)
        arg.Push(L);
    return state->ProtectedCall(L, static_cast<int>(args.size()));
}

}  // namespace engine
