#pragma once
// The one border between C++ failures and Lua errors.
//
// Every C function that the binding hands to Lua runs its C++ work through LuaBorder: the
// body runs in an inner scope, a C++ exception thrown there is turned into a message, and only
// after every C++ object of the body is destroyed is the Lua error raised (lua_error jumps with
// longjmp, which must never cross a pending destructor). The body itself must not call Lua
// functions that can raise; it uses raw table access and protected calls only.

#include <lua5.3/lua.hpp>

#include <exception>
#include <stdexcept>
#include <string>

namespace engine {

// A bad argument or misuse from the script side; its text becomes the Lua error message.
class LuaArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename Body>
int LuaBorder(lua_State* L, Body&& body) {
    int results = 0;
    bool failed = false;
    {
        try {
            results = body();
        } catch (const std::exception& e) {
            luaL_where(L, 1);
            lua_pushstring(L, e.what());
            lua_concat(L, 2);
            failed = true;
        } catch (...) {
            luaL_where(L, 1);
            lua_pushliteral(L, "unknown C++ exception");
            lua_concat(L, 2);
            failed = true;
        }
    }
    if (failed) return lua_error(L);  // the message is on top; no C++ object is alive here
    return results;
}

}  // namespace engine
