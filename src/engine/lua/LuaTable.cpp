/*
 * Reads and writes Lua tables from C++ by pushing the table that a LuaRef holds, doing one raw
 * access on the main thread's stack and popping everything again, so a call leaves the stack as it
 * found it. PushTable is the gate: when it returns null nothing was pushed, and the caller answers
 * with its default without popping. GetNumber, GetBool and GetTable convert the LuaValue that Get
 * returns, while GetInt, GetString and Has inspect the stack slot directly. LuaStackTable does the
 * same for a table already on the stack, which it addresses by index and never pops.
 */
#include "engine/lua/LuaTable.h"

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaStackTable.h"
#include "engine/lua/LuaValue.h"

namespace engine {
namespace {

// Pushes the table and returns the state, or nullptr (nothing pushed) when not usable.
lua_State* PushTable(const LuaRef& ref) {
    lua_State* L = ref.MainThread();
    if (L == nullptr) return nullptr;
    ref.Push(L);
    // A LuaTable can be built from any LuaRef, so the kind is checked here; a raw access on
    // something other than a table would be undefined.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return L;
}

// The value at the top converted as GetInt does, popped.
std::int64_t PopInt(lua_State* L, std::int64_t def) {
    std::int64_t result = def;
    if (lua_type(L, -1) == LUA_TNUMBER) {
        if (lua_isinteger(L, -1)) {
            result = lua_tointeger(L, -1);
        } else {
            // Floats go through LuaValue::AsInt so that both share one range rule: 2.9 gives 2,
            // 1e300 gives `def`. A numeric string such as "12" is not LUA_TNUMBER and also gives
            // `def`.
            result = LuaValue(static_cast<double>(lua_tonumber(L, -1))).AsInt(def);
        }
    }
    lua_pop(L, 1);
    return result;
}

}  // namespace

LuaValue LuaTable::Get(std::string_view key) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return {};
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    LuaValue v = LuaValue::FromStack(L, -1);
    // Pops the value and the table. The LuaValue is built first because it must copy or reference
    // the value while the stack still holds it.
    lua_pop(L, 2);
    return v;
}

LuaValue LuaTable::Get(std::int64_t index) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return {};
    lua_rawgeti(L, -1, index);
    LuaValue v = LuaValue::FromStack(L, -1);
    lua_pop(L, 2);
    return v;
}

LuaType LuaTable::TypeOf(std::string_view key) const {
    return Get(key).Type();
}

bool LuaTable::Has(std::string_view key) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return false;
    lua_pushlstring(L, key.data(), key.size());
    // Only nil counts as missing, so a stored false still gives true.
    const bool has = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 2);
    return has;
}

std::int64_t LuaTable::GetInt(std::string_view key, std::int64_t def) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return def;
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    const std::int64_t result = PopInt(L, def);
    // PopInt has already removed the value, so just the table is left to pop.
    lua_pop(L, 1);
    return result;
}

double LuaTable::GetNumber(std::string_view key, double def) const {
    return Get(key).AsNumber(def);
}

std::string LuaTable::GetString(std::string_view key, std::string_view def) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return std::string(def);
    lua_pushlstring(L, key.data(), key.size());
    const int type = lua_rawget(L, -2);
    std::string result;
    if (type == LUA_TSTRING) {
        size_t len = 0;
        // Reached for real strings only, since lua_tolstring would turn a number into a string in
        // its stack slot. The length keeps embedded zeros.
        const char* s = lua_tolstring(L, -1, &len);
        result.assign(s, len);
    } else if (type == LUA_TNUMBER) {
        result = LuaValue::FromStack(L, -1).AsString();
    } else {
        result = def;
    }
    lua_pop(L, 2);
    return result;
}

bool LuaTable::GetBool(std::string_view key, bool def) const {
    LuaValue v = Get(key);
    // A stored false is returned as false rather than replaced by `def`; a stored 0 or "" is true,
    // as in Lua.
    return v.IsNil() ? def : v.AsBool();
}

LuaTable LuaTable::GetTable(std::string_view key) const {
    return Get(key).AsTable();
}

LuaTable LuaTable::GetTable(std::int64_t index) const {
    return Get(index).AsTable();
}

void LuaTable::Set(std::string_view key, const LuaValue& value) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return;
    lua_pushlstring(L, key.data(), key.size());
    value.Push(L);
    // lua_rawset takes the key below the value and pops both, which puts the table at -3 here.
    // Setting nil removes the entry.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaTable::Set(std::int64_t index, const LuaValue& value) const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return;
    value.Push(L);
    lua_rawseti(L, -2, index);
    lua_pop(L, 1);
}

std::int64_t LuaTable::Length() const {
    lua_State* L = PushTable(ref_);
    if (L == nullptr) return 0;
    const auto len = static_cast<std::int64_t>(lua_rawlen(L, -1));
    lua_pop(L, 1);
    return len;
}

void LuaTable::ForEach(
    const std::function<bool(const LuaValue& key, const LuaValue& value)>& visit) const {
    lua_State* L = ref_.MainThread();
    if (L == nullptr) return;
    LuaStackGuard guard(L);
    if (PushTable(ref_) == nullptr) return;
    // An absolute index, because keys and values pile up above the table during the walk.
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        // FromStack copies the key without converting it in place, so lua_next stays valid.
        const LuaValue key = LuaValue::FromStack(L, -2);
        const LuaValue value = LuaValue::FromStack(L, -1);
        // Drops the value but keeps the key, which the next lua_next needs to find its place.
        lua_pop(L, 1);
        // Stopping early leaves the key and the table on the stack; the guard is relied on to
        // remove them.
        if (!visit(key, value)) break;
    }
}

// --- LuaStackTable ----------------------------------------------------------------------

LuaStackTable::LuaStackTable(lua_State* L, int index) : L_(L), index_(lua_absindex(L, index)) {}

bool LuaStackTable::Has(std::string_view key) const {
    if (L_ == nullptr) return false;
    lua_pushlstring(L_, key.data(), key.size());
    // index_ was made absolute by the constructor, so it still names the table after the key is
    // pushed.
    const bool has = lua_rawget(L_, index_) != LUA_TNIL;
    lua_pop(L_, 1);
    return has;
}

std::int64_t LuaStackTable::GetInt(std::string_view key, std::int64_t def) const {
    if (L_ == nullptr) return def;
    lua_pushlstring(L_, key.data(), key.size());
    lua_rawget(L_, index_);
    return PopInt(L_, def);
}

}  // namespace engine
