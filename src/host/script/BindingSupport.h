#pragma once
// Small helpers shared by the binding files of this folder (not a public interface).

#include <cstdint>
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

// Lua functions as host callbacks: see WidgetCallbacks.h.

// Starts `routine` on the application manager's routine runner; false (after the manager's
// error log) when there is no runner.
bool StartOnRunner(engine::Routine routine);

// The number of fixed parameters a Lua function declares (0 for an invalid one).
int ParameterCount(const engine::LuaFunction& function);

}  // namespace host::binding
