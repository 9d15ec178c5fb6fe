/*
 * Converts between Lua stack slots and C++ values, with a template specialization chosen for each
 * type at compile time. Is reports whether a slot fits a type without throwing, while Get reads it
 * and is at times more lenient: 3.5 fails Is for an integer, yet Get truncates it to 3. LuaArg
 * builds on both: Get fills a Held object that must outlive the call, and Pass turns it into the
 * actual parameter. kIsValue decides whether a reference parameter is read as a value or as a host
 * object. LuaPushResult goes the other way and returns the number of values pushed.
 */
#pragma once
// How host values cross the Lua stack: LuaStack<T> for value types (Is, Get, Push) and
// LuaArg<P> for the parameters of bound functions (values, host objects by reference or
// pointer). For binding code only; Get throws LuaArgError, which LuaBorder turns into a Lua
// error.

#include <lua5.3/lua.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaStackTable.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"

namespace engine {

namespace detail {
// Pushes a userdata for a host object (nil when `ref` is empty); the metatable is the one
// registered for `typeKey`.
void PushObject(lua_State* L, const void* typeKey, std::unique_ptr<LuaObjectRef> ref);
// The box at `index` when it is a host object userdata, else nullptr.
LuaUserdataBox* ToBox(lua_State* L, int index);
// The class name registered for a type key ("object" when none).
std::string ClassNameOf(lua_State* L, const void* typeKey);
// Never returns, so a Get may end with this call and needs no return value after it.
[[noreturn]] void ThrowArgError(lua_State* L, int index, const char* expected);
}  // namespace detail

// Fallback for types without a specialization. With kIsValue false, LuaArg treats a reference to
// such a type as a host object.
template <typename T, typename Enable = void>
struct LuaStack {
    static constexpr bool kIsValue = false;
};

template <typename I>
struct LuaStack<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) {
        int isnum = 0;
        lua_tointegerx(L, i, &isnum);
        return lua_type(L, i) == LUA_TNUMBER && isnum;
    }
    static I Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) detail::ThrowArgError(L, i, "number");
        int isnum = 0;
        const lua_Integer v = lua_tointegerx(L, i, &isnum);
        if (!isnum) {
            // A float without an exact integer value is truncated when it fits.
            const lua_Number n = lua_tonumber(L, i);
            // The limits are 2^63, beyond which the cast to lua_Integer would be undefined; NaN
            // and infinities fail isfinite. The lower bound may exclude -2^63 itself, since that
            // float has an exact integer value and never reaches this branch.
            if (!std::isfinite(n) || n <= -9.2233720368547758e18 || n >= 9.2233720368547758e18)
                detail::ThrowArgError(L, i, "integer");
            return static_cast<I>(static_cast<lua_Integer>(n));
        }
        // An unsigned type narrower than lua_Integer keeps the low bits: 300 read as std::uint8_t
        // gives 44.
        return static_cast<I>(v);
    }
    static void Push(lua_State* L, I v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

// The valid values of a C++ enumeration shown to the scripts (LuaState::Enum<E>); set once.
template <typename E>
struct LuaEnumInfo {
    static inline std::once_flag once;
    static inline std::string name;
    static inline std::vector<std::pair<std::string, std::int64_t>> values;
    static void Store(std::string_view n,
                      const std::vector<std::pair<std::string, std::int64_t>>& v) {
        // The data is static, hence shared by all states of the process. The first registration
        // wins and later ones are ignored, even with different values.
        std::call_once(once, [&] {
            name = n;
            values = v;
        });
    }
};

// Enumerations: a number; once the enumeration is registered, only one of its values.
template <typename E>
struct LuaStack<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr bool kIsValue = true;
    using U = std::underlying_type_t<E>;
    // Checks the number only, not whether it is a registered value, so a wrong value still fits
    // here and gets the detailed message from Get.
    static bool Is(lua_State* L, int i) { return LuaStack<U>::Is(L, i); }
    static E Get(lua_State* L, int i) {
        const U raw = LuaStack<U>::Get(L, i);
        const auto& valid = LuaEnumInfo<E>::values;
        // No stored values means the enumeration was not registered, or was registered empty; then
        // every number is accepted.
        if (valid.empty()) return static_cast<E>(raw);
        std::string names;
        // The list for the error message is built during the search and dropped on a match. With
        // Red=0 and Blue=1 registered as Color, 7 as argument 2 gives "bad argument #2 (invalid
        // Color value 7; valid: Red=0, Blue=1)".
        for (const auto& [n, v] : valid) {
            if (v == static_cast<std::int64_t>(raw)) return static_cast<E>(raw);
            names += (names.empty() ? "" : ", ") + n + "=" + std::to_string(v);
        }
        throw LuaArgError("bad argument #" + std::to_string(i) + " (invalid " +
                          LuaEnumInfo<E>::name + " value " + std::to_string(raw) +
                          "; valid: " + names + ")");
    }
    static void Push(lua_State* L, E v) { LuaStack<U>::Push(L, static_cast<U>(v)); }
};

// Integer numbers fit as well, so 3 satisfies Is for both an int and a double parameter. Numeric
// strings are refused, although lua_tonumber would convert them.
template <typename F>
struct LuaStack<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static F Get(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TNUMBER) detail::ThrowArgError(L, i, "number");
        return static_cast<F>(lua_tonumber(L, i));
    }
    static void Push(lua_State* L, F v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

// Is wants a boolean or nothing, but Get never throws and follows Lua's truth rule: nil and false
// give false, everything else gives true, including 0 and the empty string.
template <>
struct LuaStack<bool> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) {
        return lua_type(L, i) == LUA_TBOOLEAN || lua_isnoneornil(L, i);
    }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

// Strings: a string, a number (in Lua's text form) or nil (the empty string).
template <>
struct LuaStack<std::string> {
    static constexpr bool kIsValue = true;
    // Numbers do not fit here although Get converts them, so a number matches a numeric overload
    // rather than a string one.
    static bool Is(lua_State* L, int i) {
        return lua_type(L, i) == LUA_TSTRING || lua_isnoneornil(L, i);
    }
    static std::string Get(lua_State* L, int i) {
        const int type = lua_type(L, i);
        if (type == LUA_TSTRING) {
            size_t len = 0;
            const char* s = lua_tolstring(L, i, &len);
            // Built with the explicit length, so embedded zero bytes survive.
            return std::string(s, len);
        }
        // lua_tolstring would change the number in the stack slot into a string, so the conversion
        // goes through LuaValue.
        if (type == LUA_TNUMBER) return LuaValue::FromStack(L, i).AsString();
        if (type == LUA_TNIL || type == LUA_TNONE) return {};
        detail::ThrowArgError(L, i, "string");
    }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct LuaStack<const char*> {
    static constexpr bool kIsValue = false;  // results only
    // A null pointer becomes the empty string, not nil.
    static void Push(lua_State* L, const char* v) { lua_pushstring(L, v ? v : ""); }
};

template <>
struct LuaStack<LuaTable> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
    static LuaTable Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (!lua_istable(L, i)) detail::ThrowArgError(L, i, "table");
        // Takes a registry slot, so the table can be kept after the call returns.
        return LuaTable(LuaRef::FromStack(L, i));
    }
    // An empty table handle, or one whose state is closed, is pushed as nil.
    static void Push(lua_State* L, const LuaTable& v) { v.Ref().Push(L); }
};

// Read in place, without a reference (see LuaStackTable); a parameter type only.
template <>
struct LuaStack<LuaStackTable> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
    static LuaStackTable Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (!lua_istable(L, i)) detail::ThrowArgError(L, i, "table");
        return LuaStackTable(L, i);
    }
};

template <>
struct LuaStack<LuaFunction> {
    static constexpr bool kIsValue = true;
    // Lua and C functions both fit; a table with a __call metamethod does not.
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
    static LuaFunction Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        if (!lua_isfunction(L, i)) detail::ThrowArgError(L, i, "function");
        return LuaFunction(LuaRef::FromStack(L, i));
    }
    static void Push(lua_State* L, const LuaFunction& v) { v.Ref().Push(L); }
};

template <>
struct LuaStack<LuaValue> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State*, int) { return true; }
    static LuaValue Get(lua_State* L, int i) { return LuaValue::FromStack(L, i); }
    static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
};

// Nil or an absent argument gives nullopt instead of the default that T itself would give, so
// optional<bool> tells nil from false. Other values follow the rules of T.
template <typename T>
struct LuaStack<std::optional<T>> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || LuaStack<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return std::nullopt;
        return LuaStack<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            LuaStack<T>::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
};

// Arrays: a Lua sequence (keys 1..n) read up to its raw length.
template <typename T>
struct LuaStack<std::vector<T>, std::enable_if_t<LuaStack<T>::kIsValue>> {
    static constexpr bool kIsValue = true;
    // Looks at the table only; the elements are checked one by one in Get.
    static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
    static std::vector<T> Get(lua_State* L, int i) {
        std::vector<T> out;
        if (lua_isnoneornil(L, i)) return out;
        if (!lua_istable(L, i)) detail::ThrowArgError(L, i, "table");
        // The loop pushes onto the stack, which would shift the meaning of a negative index.
        const int table = lua_absindex(L, i);
        const auto n = static_cast<lua_Integer>(lua_rawlen(L, table));
        out.reserve(static_cast<size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, table, k);
            const int top = lua_gettop(L);
            // Elements have to pass Is, so they are held to stricter rules than a plain argument:
            // 2.5 is refused in a vector of int, and a number in a vector of strings. A nil hole
            // passes for types whose Is accepts nil and reads as their empty value.
            if (!LuaStack<T>::Is(L, top)) {
                lua_pop(L, 1);
                throw LuaArgError("array element " + std::to_string(k) + " has the wrong type");
            }
            out.push_back(LuaStack<T>::Get(L, top));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            LuaStack<T>::Push(L, v[k]);
            // Index 0 of the vector becomes key 1; lua_rawseti pops the element, leaving the new
            // table on top.
            lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
        }
    }
};

// Host objects as results: shared ownership keeps them alive, weak ones may go away.
template <typename T>
struct LuaStack<std::shared_ptr<T>> {
    static constexpr bool kIsValue = false;
    // A null pointer passes an empty ref, which PushObject turns into nil.
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        detail::PushObject(L, LuaTypeKey<std::remove_const_t<T>>(),
                           v ? std::make_unique<LuaSharedObject<T>>(v) : nullptr);
    }
};
template <typename T>
struct LuaStack<std::weak_ptr<T>> {
    static constexpr bool kIsValue = false;
    // An already expired pointer still gives a userdata, which behaves as a destroyed object, and
    // not nil.
    static void Push(lua_State* L, const std::weak_ptr<T>& v) {
        detail::PushObject(L, LuaTypeKey<std::remove_const_t<T>>(),
                           std::make_unique<LuaWeakObject<T>>(v));
    }
};

// A host object argument: the userdata of T's class whose object is still alive.
template <typename T>
struct LuaObjectArg {
    // Compares the exact type key, so a userdata bound under a derived class does not match its
    // base. Liveness is not checked: a destroyed object still fits, and Get then reports that it
    // is gone.
    static bool Is(lua_State* L, int i) {
        auto* box = detail::ToBox(L, i);
        return box != nullptr && box->typeKey == LuaTypeKey<T>();
    }
    static T* Get(lua_State* L, int i) {
        auto* box = detail::ToBox(L, i);
        // The key must match before the cast below, because Target returns an untyped pointer.
        if (box == nullptr || box->typeKey != LuaTypeKey<T>()) {
            const std::string name = detail::ClassNameOf(L, LuaTypeKey<T>());
            detail::ThrowArgError(L, i, name.c_str());
        }
        // The pointer is borrowed: holding it does not keep the object alive.
        void* target = box->ref ? box->ref->Target() : nullptr;
        if (target == nullptr) {
            throw LuaArgError(detail::ClassNameOf(L, LuaTypeKey<T>()) +
                              " object has been destroyed");
        }
        return static_cast<T*>(target);
    }
};

// Parameter P of a bound function: how it is checked, read, held and passed.
template <typename P, typename Enable = void>
struct LuaArg {
    using Bare = std::remove_cv_t<std::remove_reference_t<P>>;
    // Stops host object types taken by value at compile time; they have to be taken by reference
    // or pointer.
    static_assert(LuaStack<Bare>::kIsValue, "parameter type cannot be read from Lua");
    using Held = Bare;
    static bool Is(lua_State* L, int i) { return LuaStack<Bare>::Is(L, i); }
    static Held Get(lua_State* L, int i) { return LuaStack<Bare>::Get(L, i); }
    // A reference parameter binds to the held value without a copy. Writes through a non-const
    // reference stay in that value and do not reach Lua.
    static P Pass(Held& h) { return static_cast<P>(h); }
};

// References to non-value types. Nil is an error here, since a reference needs an object. Const is
// stripped for the lookup, so T& and const T& accept the same userdata.
template <typename P>
struct LuaArg<P,
              std::enable_if_t<std::is_reference_v<P> &&
                               !LuaStack<std::remove_cv_t<std::remove_reference_t<P>>>::kIsValue>> {
    using Bare = std::remove_cv_t<std::remove_reference_t<P>>;
    using Held = Bare*;
    static bool Is(lua_State* L, int i) { return LuaObjectArg<Bare>::Is(L, i); }
    static Held Get(lua_State* L, int i) { return LuaObjectArg<Bare>::Get(L, i); }
    static P Pass(Held& h) { return *h; }
};

// Pointers are the optional form of a host object: nil or a missing argument gives nullptr, which
// the bound function must be ready for. A destroyed object raises an error and does not turn into
// nullptr.
template <typename P>
struct LuaArg<P*, void> {
    using Bare = std::remove_cv_t<P>;
    using Held = Bare*;
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || LuaObjectArg<Bare>::Is(L, i);
    }
    static Held Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return nullptr;
        return LuaObjectArg<Bare>::Get(L, i);
    }
    static P* Pass(Held& h) { return h; }
};

// One result. The reference and const are stripped to find the specialization.
template <typename R>
int LuaPushResult(lua_State* L, R&& value) {
    LuaStack<std::remove_cv_t<std::remove_reference_t<R>>>::Push(L, std::forward<R>(value));
    return 1;
}

// Several results (the host's out parameters): a tuple pushes its elements in order.
template <typename... T>
int LuaPushResult(lua_State* L, std::tuple<T...>&& values) {
    // The comma fold runs left to right, so the first element is pushed first and becomes the
    // first Lua result.
    std::apply(
        [L](auto&... v) {
            (LuaStack<std::remove_cv_t<std::remove_reference_t<decltype(v)>>>::Push(L, v), ...);
        },
        values);
    // An empty tuple pushes nothing and gives 0.
    return static_cast<int>(sizeof...(T));
}

}  // namespace engine
