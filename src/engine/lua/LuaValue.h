#pragma once
// One Lua value as the host sees it: nil, boolean, integer, float, string, table, function,
// or another kind (userdata, thread) held by reference. Integers stay integers.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaTable.h"

struct lua_State;

namespace engine {

class LuaFunction;

// Pushes `s` as a Lua string. A string without an embedded zero goes through the Lua string
// cache keyed by the text's address, which spares hashing the text again when the same buffer
// (a name, a literal, a reused string) is pushed time after time; others are pushed by length.
void PushText(lua_State* L, const std::string& s);

enum class LuaType { Nil, Boolean, Integer, Number, String, Table, Function, Other };

// Held by reference: a userdata, a thread, or a light userdata.
struct LuaOther {
    LuaRef ref;
};

class LuaFunctionHandle {
public:
    LuaFunctionHandle() = default;
    explicit LuaFunctionHandle(LuaRef ref) : ref(std::move(ref)) {}
    LuaRef ref;
};

class LuaValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, LuaTable,
                                 LuaFunctionHandle, LuaOther>;

    LuaValue() = default;
    LuaValue(std::nullptr_t) {}
    LuaValue(bool b) : v_(b) {}
    template <typename I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    LuaValue(I i) : v_(static_cast<std::int64_t>(i)) {}
    template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    LuaValue(E e) : v_(static_cast<std::int64_t>(e)) {}
    LuaValue(double d) : v_(d) {}
    LuaValue(float f) : v_(static_cast<double>(f)) {}
    LuaValue(const char* s) : v_(std::string(s ? s : "")) {}
    LuaValue(std::string s) : v_(std::move(s)) {}
    LuaValue(std::string_view s) : v_(std::string(s)) {}
    LuaValue(LuaTable t) : v_(std::move(t)) {}
    LuaValue(const LuaFunction& f);
    LuaValue(LuaOther o) : v_(std::move(o)) {}

    LuaType Type() const;
    bool IsNil() const { return Type() == LuaType::Nil; }
    bool IsNumber() const { return Type() == LuaType::Integer || Type() == LuaType::Number; }

    // Conversions the binding's way; a value of another kind gives the default.
    bool AsBool() const;                             // Lua truth: only nil and false are false
    std::int64_t AsInt(std::int64_t def = 0) const;  // floats truncated
    double AsNumber(double def = 0) const;
    std::string AsString(std::string_view def = {}) const;  // numbers in Lua's text form
    LuaTable AsTable() const;                               // not Valid() unless a table
    LuaFunction AsFunction() const;                         // not Valid() unless a function

    const Storage& Raw() const { return v_; }

    // Pushes the value on `L` (nil for a reference whose state closed).
    void Push(lua_State* L) const;
    // Reads the value at `index` of `L`'s stack.
    static LuaValue FromStack(lua_State* L, int index);

    // Equal kind and value; tables, functions and others compare by identity.
    friend bool operator==(const LuaValue& a, const LuaValue& b);

private:
    Storage v_;
};

}  // namespace engine
