/*
 * Moves values between the Lua stack and a C++ variant. FromStack copies booleans, numbers and
 * strings and takes a LuaRef for everything else but nil; Push does the reverse. Type, Push and
 * operator== switch on the variant's index, so the order of the alternatives in Storage is a
 * contract: adding or moving one means changing all three. The As conversions look only at the
 * held alternative and fall back to a default when it does not fit.
 */
#include "engine/lua/LuaValue.h"

#include <lua5.3/lua.hpp>

#include <cmath>

#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"

namespace engine {

// Defined here because the header only forward-declares LuaFunction. The handle keeps just the
// function's reference.
LuaValue::LuaValue(const LuaFunction& f) : v_(LuaFunctionHandle(f.Ref())) {}

LuaType LuaValue::Type() const {
    switch (v_.index()) {
        case 0:
            return LuaType::Nil;
        case 1:
            return LuaType::Boolean;
        case 2:
            return LuaType::Integer;
        case 3:
            return LuaType::Number;
        case 4:
            return LuaType::String;
        case 5:
            return LuaType::Table;
        case 6:
            return LuaType::Function;
        default:
            return LuaType::Other;
    }
}

bool LuaValue::AsBool() const {
    if (std::holds_alternative<std::monostate>(v_)) return false;
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    // Everything else is true, including 0, 0.0 and the empty string.
    return true;
}

std::int64_t LuaValue::AsInt(std::int64_t def) const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    // Both bounds are exclusive, and the upper one is 2^63, the first double too large for
    // std::int64_t. In range the cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (auto* d = std::get_if<double>(&v_)) {
        // Out-of-range and NaN floats have no integer form; they give the default rather
        // than undefined behaviour.
        if (std::isfinite(*d) && *d > -9.2233720368547758e18 && *d < 9.2233720368547758e18)
            return static_cast<std::int64_t>(*d);
        return def;
    }
    return def;
}

double LuaValue::AsNumber(double def) const {
    // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold them all.
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    return def;
}

std::string LuaValue::AsString(std::string_view def) const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v_)) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, *d);
        // The characters searched for mark text that already reads as a float: 3.0 is formatted as
        // "3" and becomes "3.0", while "0.5", "1e+20", "inf" and "nan" stay as they are.
        std::string text = buffer;
        // Lua 5.3 writes floats with an integral value as "3.0".
        if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
        return text;
    }
    return std::string(def);
}

LuaTable LuaValue::AsTable() const {
    if (auto* t = std::get_if<LuaTable>(&v_)) return *t;
    return {};
}

LuaFunction LuaValue::AsFunction() const {
    if (auto* f = std::get_if<LuaFunctionHandle>(&v_)) return LuaFunction(f->ref);
    return {};
}

void PushText(lua_State* L, const std::string& s) {
    // The cache compares the whole text on a hit, so only a text that ends at its first zero
    // may take that path.
    if (std::char_traits<char>::length(s.c_str()) == s.size()) {
        lua_pushstring(L, s.c_str());
    } else {
        // For a text of four bytes with a zero in third place, the C length is 2 and the size 4,
        // so it comes here and keeps all four bytes.
        lua_pushlstring(L, s.data(), s.size());
    }
}

// Each case has to leave exactly one value on the stack: LuaTable::Set reaches its table at a
// fixed offset below what was pushed.
void LuaValue::Push(lua_State* L) const {
    switch (v_.index()) {
        case 0:
            lua_pushnil(L);
            break;
        case 1:
            lua_pushboolean(L, std::get<bool>(v_) ? 1 : 0);
            break;
        case 2:
            lua_pushinteger(L, std::get<std::int64_t>(v_));
            break;
        case 3:
            lua_pushnumber(L, std::get<double>(v_));
            break;
        case 4:
            PushText(L, std::get<std::string>(v_));
            break;
        case 5:
            std::get<LuaTable>(v_).Ref().Push(L);
            break;
        case 6:
            std::get<LuaFunctionHandle>(v_).ref.Push(L);
            break;
        default:
            std::get<LuaOther>(v_).ref.Push(L);
            break;
    }
}

LuaValue LuaValue::FromStack(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        // An index past the top of the stack reads as nil rather than as an error.
        case LUA_TNONE:
        case LUA_TNIL:
            return {};
        case LUA_TBOOLEAN:
            return LuaValue(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER:
            // The subtype is tested first so that 3 stays an integer and 3.0 stays a float;
            // lua_tonumber alone would merge them.
            if (lua_isinteger(L, index)) return LuaValue(std::int64_t{lua_tointeger(L, index)});
            return LuaValue(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            // Copied with its length, because Lua's pointer is only good while the string is still
            // referenced in the state.
            return LuaValue(std::string(s, len));
        }
        case LUA_TTABLE:
            return LuaValue(LuaTable(LuaRef::FromStack(L, index)));
        case LUA_TFUNCTION: {
            // Assigned to the variant directly, since no constructor of LuaValue takes a function
            // handle or a bare reference.
            LuaValue v;
            v.v_ = LuaFunctionHandle(LuaRef::FromStack(L, index));
            return v;
        }
        default:
            return LuaValue(LuaOther{LuaRef::FromStack(L, index)});
    }
}

bool operator==(const LuaValue& a, const LuaValue& b) {
    // Kinds must match first, so the integer 3 and the float 3.0 are unequal here, although Lua's
    // own == calls them equal.
    if (a.v_.index() != b.v_.index()) return false;
    const LuaRef* ra = nullptr;
    const LuaRef* rb = nullptr;
    switch (a.v_.index()) {
        case 0:
            return true;
        case 1:
            return std::get<bool>(a.v_) == std::get<bool>(b.v_);
        case 2:
            return std::get<std::int64_t>(a.v_) == std::get<std::int64_t>(b.v_);
        case 3:
            // Ordinary floating-point comparison: a NaN is not equal even to itself.
            return std::get<double>(a.v_) == std::get<double>(b.v_);
        case 4:
            return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
        case 5:
            ra = &std::get<LuaTable>(a.v_).Ref();
            rb = &std::get<LuaTable>(b.v_).Ref();
            break;
        case 6:
            ra = &std::get<LuaFunctionHandle>(a.v_).ref;
            rb = &std::get<LuaFunctionHandle>(b.v_).ref;
            break;
        default:
            ra = &std::get<LuaOther>(a.v_).ref;
            rb = &std::get<LuaOther>(b.v_).ref;
            break;
    }
    // A shared slot settles it cheaply. Different slots prove nothing, as the same table may have
    // been referenced twice, so the objects themselves are compared below.
    if (ra->SameSlot(*rb)) return true;
    lua_State* L = ra->MainThread();
    // Objects can only be compared inside one open state; a closed state or two different ones
    // give false.
    if (L == nullptr || L != rb->MainThread()) return false;
    LuaStackGuard guard(L);
    ra->Push(L);
    rb->Push(L);
    // Raw equality compares identity without running an __eq metamethod. The guard is relied on to
    // drop both pushed values.
    return lua_rawequal(L, -1, -2) != 0;
}

}  // namespace engine
