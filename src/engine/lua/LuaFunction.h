#pragma once
// A Lua function held by the host as a callable.
//
// Calls are protected: a Lua error never unwinds through the caller. It is reported through
// the state's error reporter with a traceback and comes back in the result. A function whose
// state has closed, or an empty one, is inert: calling it does nothing and returns a failed
// result with the error "lua function is not valid". Copies call the same function. Call on
// the state's owner thread only (other threads get a failed result); copying and destroying
// are safe anywhere.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaValue.h"

namespace engine {

struct LuaCallResult {
    bool ok = false;
    std::string error;              // message with traceback when !ok
    std::vector<LuaValue> results;  // the function's return values when ok
    explicit operator bool() const { return ok; }
};

class LuaFunction {
public:
    LuaFunction() = default;
    explicit LuaFunction(LuaRef ref) : ref_(std::move(ref)) {}

    bool Valid() const { return ref_.Valid(); }
    const LuaRef& Ref() const { return ref_; }
    // The owning state, nullptr once closed.
    LuaState* State() const { return ref_.State(); }

    LuaCallResult CallWith(const std::vector<LuaValue>& args) const {
        return CallWith(args.data(), args.size());
    }
    LuaCallResult CallWith(const LuaValue* args, std::size_t count) const;

    // The arguments are held on the caller's stack (no heap list per call).
    template <typename... Args>
    LuaCallResult Call(const Args&... args) const {
        if constexpr (sizeof...(Args) == 0) {
            return CallWith(nullptr, 0);
        } else {
            const LuaValue values[] = {LuaValue(args)...};
            return CallWith(values, sizeof...(Args));
        }
    }

    // The callable shapes the host hands around (no arguments, int, float, string,
    // int+string, a table); each reports its errors as Call does and returns nothing.
    template <typename... Args>
    std::function<void(Args...)> As() const {
        LuaFunction self = *this;
        return [self](Args... args) { self.Call(args...); };
    }

private:
    LuaRef ref_;
};

}  // namespace engine
