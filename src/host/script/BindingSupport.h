#pragma once
// Small helpers shared by the binding files of this folder (not a public interface).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaFunction.h"
#include "engine/routine/Routine.h"

namespace host::binding {

// Assets are shared and immutable; the scripts' handles only read them, so a handle is made
// over the shared asset itself.
template <typename T>
std::shared_ptr<T> Handle(std::shared_ptr<const T> asset) {
    return std::const_pointer_cast<T>(std::move(asset));
}

inline std::vector<std::uint8_t> ToBytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string ToText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The Lua function as a host callback; an empty callback for nil, so that "is it set?" tests
// of the host see no callback at all.
template <typename... Args>
std::function<void(Args...)> Callback(const engine::LuaFunction& function) {
    if (!function.Valid()) return {};
    return function.As<Args...>();
}

// A host action that calls a Lua function and remembers it, so that a callback field reads
// back as the function it was given (errors are logged with their traceback by the call).
struct LuaAction {
    engine::LuaFunction fn;
    void operator()() const { fn.Call(); }
};

// The function a callback field holds, or an invalid one when it holds none (or no Lua one).
inline engine::LuaFunction ActionFunction(const std::function<void()>& action) {
    const auto* held = action.target<LuaAction>();
    return held ? held->fn : engine::LuaFunction();
}
// The action for a Lua function; an empty action for nil.
inline std::function<void()> ActionOf(engine::LuaFunction fn) {
    if (!fn.Valid()) return {};
    return LuaAction{std::move(fn)};
}

// Starts `routine` on the application manager's routine runner; false (after the manager's
// error log) when there is no runner.
bool StartOnRunner(engine::Routine routine);

// The number of fixed parameters a Lua function declares (0 for an invalid one).
int ParameterCount(const engine::LuaFunction& function);

}  // namespace host::binding
