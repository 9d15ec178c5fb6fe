#pragma once
// CallSafely: the one "report, don't raise" border for C++ callbacks.
//
// A public operation, a thread body or a frame routine that calls a caller's callback does it
// through CallSafely, so that whatever the callback throws is logged and never leaves the
// operation. One message form for every failed callback: "WHAT callback failed: MESSAGE" for a
// standard exception, "WHAT callback failed" for anything else thrown. `what` names the
// operation the callback belongs to. An empty callback (std::function or pointer) is not called.
// (Calls from Lua have their own border in the binding: engine::LuaBorder.)

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace host {

// The log line of a failed callback; `ex` is null when what was thrown is not a std::exception.
std::string CallbackFailureText(std::string_view what, const std::exception* ex);

// Logs CallbackFailureText(what, ex) as an error.
void ReportCallbackFailure(std::string_view what, const std::exception* ex);

// Calls `callback(args...)` unless it is empty; true when it returned normally (or was empty).
template <class F, class... Args>
bool CallSafely(std::string_view what, const F& callback, Args&&... args) {
    if constexpr (std::is_constructible_v<bool, const F&>) {
        if (!callback) return true;
    }
    try {
        std::invoke(callback, std::forward<Args>(args)...);
        return true;
    } catch (const std::exception& ex) {
        ReportCallbackFailure(what, &ex);
    } catch (...) {
        ReportCallbackFailure(what, nullptr);
    }
    return false;
}

}  // namespace host
