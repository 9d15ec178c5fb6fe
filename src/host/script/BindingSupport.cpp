#include "host/script/BindingSupport.h"

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaStackGuard.h"
#include "host/core/GameMgr.h"

namespace host::binding {

bool StartOnRunner(engine::Routine routine) {
    return GameMgr::Instance().StartRoutine(std::move(routine)).valid();
}

int ParameterCount(const engine::LuaFunction& function) {
    if (!function.Valid()) return 0;
    lua_State* L = function.Ref().MainThread();
    if (L == nullptr) return 0;
    engine::LuaStackGuard guard(L);
    function.Ref().Push(L);
    lua_Debug info;
    // ">u" pops the function and fills nparams; it never raises for a function value.
    if (lua_getinfo(L, ">u", &info) == 0) return 0;
    return info.nparams;
}

}  // namespace host::binding
