#pragma once
// Lua functions as the plain callbacks of the widgets (host/widgets), and back.
//
// ToCallback wraps a Lua function (nil: an empty callback, so the widget sees none); each call
// pushes the arguments in the scripts' terms (scene objects as handles, vectors as Vector2
// values, a pointer event as a table {position, delta, pressPosition, pointerId, clickCount,
// dragging}) and runs the function protected: an error is reported with its traceback through
// the state's reporter and the widget goes on. FromCallback gives the Lua function back for a
// property read (an invalid function when the callback did not come from Lua).
//
// Main thread only, like the state.

#include <lua5.3/lua.hpp>

#include <functional>
#include <string>

#include "engine/base/Math.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace engine {
class GameObject;
class PointerEventData;
}  // namespace engine

namespace host::binding {

void PushCallbackArg(lua_State* L, engine::GameObject* object);
void PushCallbackArg(lua_State* L, const std::string& text);
void PushCallbackArg(lua_State* L, int number);
void PushCallbackArg(lua_State* L, bool flag);
void PushCallbackArg(lua_State* L, engine::Vector2 value);
void PushCallbackArg(lua_State* L, const engine::PointerEventData& event);

template <typename... Args>
struct LuaCallback {
    engine::LuaFunction fn;
    void operator()(Args... args) const {
        if (!fn.Ref().OnOwnerThread()) return;
        engine::LuaState* state = fn.State();
        lua_State* L = fn.Ref().MainThread();
        if (state == nullptr || L == nullptr) return;
        engine::LuaStackGuard guard(L);
        if (!lua_checkstack(L, static_cast<int>(sizeof...(Args)) + 3)) return;
        fn.Ref().Push(L);
        if (!lua_isfunction(L, -1)) return;
        (PushCallbackArg(L, args), ...);
        state->ProtectedCall(L, static_cast<int>(sizeof...(Args)));
    }
};

template <typename... Args>
std::function<void(Args...)> ToCallback(const engine::LuaFunction& fn) {
    if (!fn.Valid()) return {};
    return LuaCallback<Args...>{fn};
}

template <typename... Args>
engine::LuaFunction FromCallback(const std::function<void(Args...)>& callback) {
    const auto* held = callback.template target<LuaCallback<Args...>>();
    return held != nullptr ? held->fn : engine::LuaFunction();
}

}  // namespace host::binding
