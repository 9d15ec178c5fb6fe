#include "host/script/LuaCallBinding.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/script/LuaCallMessages.h"

namespace host {

void RegisterLuaCall(engine::LuaState& state) {
    engine::LuaClass luaCall = state.Class("LuaCall");
    LuaCallMessages::Bind(luaCall);
}

}  // namespace host
