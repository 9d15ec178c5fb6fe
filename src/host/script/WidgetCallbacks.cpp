/*
 * Turns host callback arguments into Lua values, one overload per argument type, chosen at compile
 * time when LuaCallback expands its argument list. Each overload must leave exactly one value on
 * the stack, because LuaCallback passes the number of arguments to the protected call.
 */
#include "host/script/WidgetCallbacks.h"

#include "engine/lua/LuaStack.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"

namespace host::binding {

void PushCallbackArg(lua_State* L, engine::GameObject* object) {
    PushSceneObject(L, object);
}

void PushCallbackArg(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

void PushCallbackArg(lua_State* L, int number) {
    lua_pushinteger(L, number);
}

void PushCallbackArg(lua_State* L, bool flag) {
    lua_pushboolean(L, flag ? 1 : 0);
}

void PushCallbackArg(lua_State* L, engine::Vector2 value) {
    engine::LuaStack<engine::Vector2>::Push(L, value);
}

// The table is a snapshot, so a script that writes to it does not change the event. Each
// lua_setfield pops the value just pushed, which keeps the table at index -2 for the next field.
void PushCallbackArg(lua_State* L, const engine::PointerEventData& event) {
    lua_createtable(L, 0, 6);
    engine::LuaStack<engine::Vector2>::Push(L, event.position);
    lua_setfield(L, -2, "position");
    engine::LuaStack<engine::Vector2>::Push(L, event.delta);
    lua_setfield(L, -2, "delta");
    engine::LuaStack<engine::Vector2>::Push(L, event.pressPosition);
    lua_setfield(L, -2, "pressPosition");
    lua_pushinteger(L, event.pointerId);
    lua_setfield(L, -2, "pointerId");
    lua_pushinteger(L, event.clickCount);
    lua_setfield(L, -2, "clickCount");
    lua_pushboolean(L, event.dragging ? 1 : 0);
    lua_setfield(L, -2, "dragging");
}

}  // namespace host::binding
