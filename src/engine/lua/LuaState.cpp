/*
 * Owns a Lua interpreter and runs chunks and calls in it so that script errors come back as
 * results instead of unwinding the host. DoString compiles a chunk and hands it to ProtectedCall,
 * which adds a traceback, reports failures and collects the return values. The anchor shared with
 * every LuaRef is bound in the constructor and cut off in Close, before the interpreter goes. Most
 * entry points do nothing or return an empty result once the state is closed. DoString, NewTable,
 * Enum and Tick also release references dropped on other threads.
 */
#include "engine/lua/LuaState.h"

#include <lua5.3/lua.hpp>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/lua/LuaAnchor.h"
#include "engine/lua/LuaBindingStore.h"
#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"

namespace engine {
namespace {

// Message handler of every protected call: the error text followed by a traceback.
int TracebackHandler(lua_State* L) {
    // Also converts a number, so error(42) gets a traceback like a string does.
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr) {
        // An error object with a usable __tostring supplies the whole message, and no traceback is
        // added.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    // Level 1 leaves this handler itself out of the trace.
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Run through lua_pcall, so that an error while opening the libraries becomes a status instead of
// a panic.
int OpenLibraries(lua_State* L) {
    luaL_openlibs(L);
    return 0;
}

// Reached by errors outside any protected call; Lua aborts the process once this returns.
int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    Log::Error(std::string("lua panic: ") + (msg ? msg : "(no message)"));
    return 0;
}

// package.searchers entry for one host searcher (upvalue 1: the Searcher).
int RunSearcher(lua_State* L) {
    auto* searcher = static_cast<LuaState::Searcher*>(lua_touserdata(L, lua_upvalueindex(1)));
    bool found = false;
    int status = LUA_OK;
    // The load status leaves the lambda in a variable and the error is raised after it, because
    // luaL_error jumps out without running the destructors of the strings inside.
    const int results = LuaBorder(L, [&]() -> int {
        const char* raw = lua_tostring(L, 1);
        if (raw == nullptr) throw LuaArgError("module name must be a string");
        const std::string name = raw;
        std::optional<std::string> bytes = (*searcher)(name);
        if (!bytes) {
            // A string instead of a loader tells require to go on; it adds the text to its final
            // error message.
            lua_pushfstring(L, "\n\tno host module '%s'", name.c_str());
            return 1;
        }
        found = true;
        // The @ marks the name as a file name, so an error in module ui.menu reads "ui.menu:12:
        // ...".
        const std::string chunkName = "@" + name;
        status = luaL_loadbuffer(L, bytes->data(), bytes->size(), chunkName.c_str());
        if (status != LUA_OK) return 1;  // the message is on the stack; raised below
        lua_pushstring(L, name.c_str());
        return 2;
    });
    if (found && status != LUA_OK) {
        return luaL_error(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1),
                          lua_tostring(L, -1));
    }
    return results;
}

}  // namespace

LuaState::LuaState()
    : anchor_(std::make_shared<detail::LuaAnchor>()),
      bindings_(std::make_unique<detail::LuaBindingStore>()) {
    L_ = luaL_newstate();
    if (L_ == nullptr) {
        Log::Error("lua: cannot create a state (out of memory)");
        return;
    }
    *static_cast<LuaState**>(lua_getextraspace(L_)) = this;
    lua_atpanic(L_, Panic);
    anchor_->L = L_;
    anchor_->owner = this;
    // The constructing thread becomes the owner for the whole life of the state.
    anchor_->ownerThread = std::this_thread::get_id();
    lua_pushcfunction(L_, OpenLibraries);
    if (lua_pcall(L_, 0, 0, 0) != LUA_OK) {
        Log::Error(std::string("lua: cannot open the standard libraries: ") + lua_tostring(L_, -1));
        lua_pop(L_, 1);
    }
}

LuaState::~LuaState() {
    Close();
}

void LuaState::Close() {
    if (L_ == nullptr) return;
    // The order matters: lua_close runs finalizers that may drop references or call back into this
    // object. With the anchor and L_ cleared first, such calls find a closed state and leave the
    // dying registry alone.
    anchor_->Close();
    lua_State* L = L_;
    L_ = nullptr;
    lua_close(L);
    // Closures of registered functions point into these; they are gone with the state.
    bindings_->ClearSets();
    searchers_.clear();
}

// Lua copies the main thread's extra space into each new coroutine, so this works for coroutines
// too. L must belong to a state made by this class.
LuaState* LuaState::From(lua_State* L) {
    if (L == nullptr) return nullptr;
    return *static_cast<LuaState**>(lua_getextraspace(L));
}

// Expects the function and its nargs arguments on top of the stack and removes them in every case.
// With the function at 1 and two arguments, base is 1; the handler goes in at 1, the function
// moves to 2, and the results start at 2.
LuaCallResult LuaState::ProtectedCall(lua_State* L, int nargs) {
    LuaCallResult result;
    const int base = lua_gettop(L) - nargs;  // index of the function
    lua_pushcfunction(L, TracebackHandler);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, LUA_MULTRET, base);
    if (status != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        // Copied before the stack is cut, since the popped string may be collected.
        result.error = msg ? msg : "(error object is not a string)";
        lua_settop(L, base - 1);
        ReportError(result.error);
        return result;
    }
    result.ok = true;
    const int top = lua_gettop(L);
    result.results.reserve(static_cast<size_t>(top - base));
    for (int i = base + 1; i <= top; ++i)
        result.results.push_back(LuaValue::FromStack(L, i));
    lua_settop(L, base - 1);
    return result;
}

LuaRunResult LuaState::DoString(std::string_view chunk, std::string_view chunkName) {
    if (L_ == nullptr) return {false, "lua state is closed", {}};
    anchor_->DrainPending();
    LuaStackGuard guard(L_);
    const std::string name(chunkName);
    // Load errors are reported here; errors while running are reported by ProtectedCall.
    if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), name.c_str()) != LUA_OK) {
        LuaRunResult result;
        const char* msg = lua_tostring(L_, -1);
        result.error = msg ? msg : "(load error)";
        ReportError(result.error);
        return result;
    }
    return ProtectedCall(L_, 0);
}

void LuaState::AddSearcher(Searcher searcher) {
    if (L_ == nullptr) return;
    LuaStackGuard guard(L_);
    // The closure keeps a raw pointer to the searcher; the separate allocation keeps its address
    // fixed while the vector grows.
    searchers_.push_back(std::make_unique<Searcher>(std::move(searcher)));
    lua_getglobal(L_, "package");
    if (!lua_istable(L_, -1)) return;
    lua_getfield(L_, -1, "searchers");
    if (!lua_istable(L_, -1)) return;
    const int list = lua_gettop(L_);
    // The first host searcher goes to position 2 and the second to 3, so they are asked in the
    // order they were added, ahead of the standard file searchers.
    const auto position = static_cast<lua_Integer>(1 + searchers_.size());  // after preload
    // Moves entries up from the end, so none is overwritten before it is copied.
    for (auto i = static_cast<lua_Integer>(lua_rawlen(L_, list)); i >= position; --i) {
        lua_rawgeti(L_, list, i);
        lua_rawseti(L_, list, i + 1);
    }
    lua_pushlightuserdata(L_, searchers_.back().get());
    lua_pushcclosure(L_, RunSearcher, 1);
    lua_rawseti(L_, list, position);
}

LuaTable LuaState::NewTable(int arraySize, int recordSize) {
    if (L_ == nullptr) return {};
    anchor_->DrainPending();
    lua_createtable(L_, arraySize, recordSize);
    // The reference keeps the table alive after the pop.
    LuaTable table(LuaRef::FromStack(L_, -1));
    lua_pop(L_, 1);
    return table;
}

LuaTable LuaState::Globals() {
    if (L_ == nullptr) return {};
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    LuaTable table(LuaRef::FromStack(L_, -1));
    lua_pop(L_, 1);
    return table;
}

LuaValue LuaState::GetGlobal(std::string_view name) {
    return Globals().Get(name);
}

void LuaState::SetGlobal(std::string_view name, const LuaValue& value) {
    Globals().Set(name, value);
}

LuaFunction LuaState::GetGlobalFunction(std::string_view name) {
    return GetGlobal(name).AsFunction();
}

void LuaState::Tick() {
    if (L_ == nullptr) return;
    // Draining comes first, so the values just released can be collected by the full cycle below.
    anchor_->DrainPending();
    lua_gc(L_, LUA_GCCOLLECT, 0);
}

LuaClass LuaState::Class(std::string_view name) {
    return LuaClass(*this, name);
}

void LuaState::Enum(std::string_view name,
                    const std::vector<std::pair<std::string, std::int64_t>>& values) {
    if (L_ == nullptr) return;
    anchor_->DrainPending();
    LuaStackGuard guard(L_);
    // Built on the stack with raw sets, like any fresh table: no metamethod can run here.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushlstring(L_, name.data(), name.size());
    lua_createtable(L_, 0, static_cast<int>(values.size()));
    // Sets pop key and value, so the table is back on top for the next pair; a repeated key keeps
    // its last value.
    for (const auto& [key, value] : values) {
        lua_pushlstring(L_, key.data(), key.size());
        lua_pushinteger(L_, static_cast<lua_Integer>(value));
        lua_rawset(L_, -3);
    }
    lua_rawset(L_, -3);
}

void LuaState::SetErrorReporter(std::function<void(const std::string&)> reporter) {
    reporter_ = std::move(reporter);
}

// An empty reporter falls back to the log.
void LuaState::ReportError(const std::string& message) const {
    if (reporter_) {
        reporter_(message);
    } else {
        Log::Error(message);
    }
}

}  // namespace engine
