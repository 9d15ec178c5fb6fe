// The log facade for the scripts:
//   _l.l(content, ...), _l.w(...), _l.e(...), _l.ltag(tag, content, ...)
//       with arguments, `content` is a composite format ("{0}", "{1}", ...) filled from them
//       (nil gives "", booleans "True"/"False" as the host prints them); without arguments it
//       is logged unchanged
//   _l.printBytes(bytes, len)   the first `len` bytes of a string (capped at its length)
//   _l.time([key [, msg]]), _l.putAction(name), _l.getAction(name)
//   _l.isPrint, _l.isDebug      read and write

#include <lua5.3/lua.hpp>

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "host/logging/_l.h"
#include "host/script/HostBindings.h"

namespace host {
namespace {

std::string ArgText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
        case LUA_TNONE:
            return {};
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "True" : "False";
        case LUA_TNUMBER:
            return engine::LuaValue::FromStack(L, index).AsString();  // Lua's text form
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            return std::string(s, len);
        }
        default:
            // Tables and userdata are named by type and address: their __tostring could run
            // script code (and raise) inside the binding's border.
            return fmt::format("{}: {}", luaL_typename(L, index), lua_topointer(L, index));
    }
}

// Logs at `level` with the arguments from `first` on: the content, then the format arguments.
int LogFrom(lua_State* L, const char* level, int first, const char* tag) {
    return engine::LuaBorder(L, [&]() -> int {
        if (!_l::isPrint.load(std::memory_order_relaxed)) return 0;
        std::string tagText = tag ? tag : ArgText(L, 1);
        if (lua_type(L, first) != LUA_TSTRING && lua_type(L, first) != LUA_TNUMBER) {
            throw engine::LuaArgError("bad argument #" + std::to_string(first) +
                                      " (string expected, got " + luaL_typename(L, first) + ")");
        }
        const std::string content = ArgText(L, first);
        const int top = lua_gettop(L);
        if (top == first) {
            _l::Write(level, tagText, content);
            return 0;
        }
        fmt::dynamic_format_arg_store<fmt::format_context> args;
        for (int i = first + 1; i <= top; ++i) {
            if (lua_isinteger(L, i)) {
                args.push_back(static_cast<long long>(lua_tointeger(L, i)));
            } else if (lua_type(L, i) == LUA_TNUMBER) {
                args.push_back(static_cast<double>(lua_tonumber(L, i)));
            } else {
                args.push_back(ArgText(L, i));
            }
        }
        std::string text;
        try {
            text = fmt::vformat(content, args);
        } catch (const std::exception& ex) {
            // The facade's own rule: a mismatched format still logs the line.
            text = content + " [format error: " + ex.what() + "]";
        }
        _l::Write(level, tagText, text);
        return 0;
    });
}

int LogInfo(lua_State* L) {
    return LogFrom(L, "Info", 1, "system");
}
int LogWarning(lua_State* L) {
    return LogFrom(L, "Warning", 1, "system");
}
int LogError(lua_State* L) {
    return LogFrom(L, "Error", 1, "system");
}
int LogTagged(lua_State* L) {
    return LogFrom(L, "Info", 2, nullptr);
}

void SetRawFunction(lua_State* L, const char* cls, const char* name, lua_CFunction fn) {
    engine::LuaStackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, cls);
    if (lua_rawget(L, -2) != LUA_TTABLE) return;
    lua_pushstring(L, name);
    lua_pushcfunction(L, fn);
    lua_rawset(L, -3);
}

}  // namespace

void BindLogFacade(engine::LuaState& state) {
    state.Class("_l")
        .StaticProperty(
            "isPrint", [] { return _l::isPrint.load(); }, [](bool v) { _l::isPrint = v; })
        .StaticProperty(
            "isDebug", [] { return _l::isDebug.load(); }, [](bool v) { _l::isDebug = v; })
        .Static("printBytes",
                [](const std::string& bytes, int len) {
                    const int n = std::clamp(len, 0, static_cast<int>(bytes.size()));
                    _l::printBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), n);
                })
        .Static("time", [] { return _l::time(); })
        .Static("time", [](const std::string& key) { return _l::time(key); })
        .Static("time",
                [](const std::string& key, const std::string& msg) { return _l::time(key, msg); })
        .Static("putAction", [](const std::string& name) { _l::putAction(name); })
        .Static("getAction", [](const std::string& name) { return _l::getAction(name); });
    if (lua_State* L = state.L()) {
        SetRawFunction(L, "_l", "l", LogInfo);
        SetRawFunction(L, "_l", "w", LogWarning);
        SetRawFunction(L, "_l", "e", LogError);
        SetRawFunction(L, "_l", "ltag", LogTagged);
    }
}

}  // namespace host
