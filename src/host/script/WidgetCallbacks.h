#pragma once
// Lua functions as the plain callbacks of the host (widgets, tweens, file and asset loads), and
// back. This is the one way the binding files of this folder turn a Lua function into a host
// callable.
//
//   ToCallback<Args...>(fn)      a std::function<void(Args...)> over the Lua function; an empty
//                                callback for nil, so that "is it set?" tests see none
//   FromCallback(callback)       the Lua function a callback field holds, for a property read
//                                (an invalid function when it holds none, or no Lua one)
//   SameFunction(a, b)           whether two held functions are the same Lua function (to
//                                remove the handlers a script added with it)
//   BindCallback(fn, bound...)   a std::function<void()> that calls the function with the
//                                values bound now (a completion call with its parameter)
//
// Each call pushes the arguments in the scripts' terms (scene objects as handles, resolved when
// the call runs, so a destroyed one arrives as nil; vectors as Vector2 values; shared objects such
// as a material as their handles; a pointer event as a table {position, delta, pressPosition,
// pointerId, clickCount, dragging}; anything else a LuaValue holds, as that value) and runs the
// function protected: an error is reported with its traceback through the state's reporter and the
// caller goes on. A call after the state closed, or from another thread, does nothing.
//
// Main thread only, like the state.

#include <lua5.3/lua.hpp>

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/Math.h"
#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/scene/Ref.h"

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
inline void PushCallbackArg(lua_State* L, const engine::Ref<engine::GameObject>& object) {
    PushCallbackArg(L, object.get());
}
// A shared object (a material) as its handle.
template <typename T>
void PushCallbackArg(lua_State* L, const std::shared_ptr<T>& object) {
    engine::LuaStack<std::shared_ptr<T>>::Push(L, object);
}
// Any other value a LuaValue holds (numbers, enumerations, tables, the script's own values).
template <typename T>
requires(!std::is_pointer_v<T> &&
         std::constructible_from<engine::LuaValue, const T&>) void PushCallbackArg(lua_State* L,
                                                                                   const T& value) {
    engine::LuaValue(value).Push(L);
}

template <typename... Args>
struct LuaCallback {
    engine::LuaFunction fn;
    void operator()(Args... args) const {
        if (!fn.Ref().OnOwnerThread()) return;
        engine::LuaState* state = fn.State();
        lua_State* L = fn.Ref().MainThread();
        if (state == nullptr || L == nullptr) return;
        state->Anchor()->DrainPending();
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

inline bool SameFunction(const engine::LuaFunction& a, const engine::LuaFunction& b) {
    lua_State* L = a.Ref().MainThread();
    if (L == nullptr || L != b.Ref().MainThread()) return false;
    engine::LuaStackGuard guard(L);
    a.Ref().Push(L);
    b.Ref().Push(L);
    return lua_rawequal(L, -1, -2) != 0;
}

template <typename... Bound>
std::function<void()> BindCallback(const engine::LuaFunction& fn, Bound... bound) {
    if (!fn.Valid()) return {};
    return
        [call = LuaCallback<const Bound&...>{fn}, ... bound = std::move(bound)] { call(bound...); };
}

}  // namespace host::binding
