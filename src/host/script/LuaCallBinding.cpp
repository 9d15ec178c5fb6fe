/*
 * Creates the LuaCall class in a state and passes it to the Bind of each family, so they all add
 * to one class. The asset and capture families also take the state, to register further types, and
 * BindNetwork takes only the state.
 */
#include "host/script/LuaCallBinding.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "host/script/LuaCallApp.h"
#include "host/script/LuaCallAssets.h"
#include "host/script/LuaCallCapture.h"
#include "host/script/LuaCallLogging.h"
#include "host/script/LuaCallMessages.h"
#include "host/script/LuaCallNetwork.h"
#include "host/script/LuaCallObjects.h"
#include "host/script/NetBindings.h"

namespace host {

void RegisterLuaCall(engine::LuaState& state) {
    engine::LuaClass luaCall = state.Class("LuaCall");
    LuaCallApp::Bind(luaCall);
    LuaCallLogging::Bind(luaCall);
    LuaCallMessages::Bind(luaCall);
    LuaCallNetwork::Bind(luaCall);
    LuaCallObjects::Bind(luaCall);
    LuaCallAssets::Bind(luaCall, state);
    LuaCallCapture::Bind(luaCall, state);
    BindNetwork(state);
}

}  // namespace host
