#pragma once
// LuaEventValue: a value handed to a call that pushes it onto a Lua stack before it returns (the
// fields of a host event). Numbers and booleans are held by value; texts and LuaValues are
// borrowed, not copied, so building and dropping a LuaEventValue costs nothing (no text copy, no
// variant to destroy). What it borrows must outlive the push: as the argument of a call, a
// temporary lives to the end of the full expression, which covers the call.

#include <lua5.3/lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/lua/LuaValue.h"

namespace engine {

class LuaEventValue {
public:
    LuaEventValue() = default;  // nil
    LuaEventValue(std::nullptr_t) {}
    LuaEventValue(bool b) : kind_(Kind::Boolean), boolean_(b) {}
    template <typename I,
              std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    LuaEventValue(I i) : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(i)) {}
    template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    LuaEventValue(E e) : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(e)) {}
    LuaEventValue(double d) : kind_(Kind::Number), number_(d) {}
    LuaEventValue(float f) : kind_(Kind::Number), number_(f) {}
    // A null pointer is the empty text, as for LuaValue.
    LuaEventValue(const char* s) : kind_(Kind::CString), cstring_(s ? s : "") {}
    LuaEventValue(const std::string& s) : kind_(Kind::Text), text_(&s) {}
    LuaEventValue(std::string_view s) : kind_(Kind::View), view_{s.data(), s.size()} {}
    LuaEventValue(const LuaValue& v) : kind_(Kind::Value), value_(&v) {}

    // Pushes the value (needs one free stack slot). Integers first: most event fields are.
    void Push(lua_State* L) const {
        if (kind_ == Kind::Integer) {
            lua_pushinteger(L, integer_);
        } else if (kind_ == Kind::CString) {
            lua_pushstring(L, cstring_);  // a literal is found by its address in the cache
        } else if (kind_ == Kind::Text) {
            PushText(L, *text_);
        } else {
            PushOther(L);
        }
    }

private:
    enum class Kind : unsigned char { Nil, Boolean, Integer, Number, CString, Text, View, Value };

    void PushOther(lua_State* L) const {
        switch (kind_) {
            case Kind::Boolean:
                lua_pushboolean(L, boolean_ ? 1 : 0);
                break;
            case Kind::Number:
                lua_pushnumber(L, static_cast<lua_Number>(number_));
                break;
            case Kind::View:
                lua_pushlstring(L, view_.data, view_.size);
                break;
            case Kind::Value:
                value_->Push(L);
                break;
            default:
                lua_pushnil(L);
                break;
        }
    }

    struct View {
        const char* data;
        std::size_t size;
    };

    Kind kind_ = Kind::Nil;
    union {
        bool boolean_;
        std::int64_t integer_;
        double number_;
        const char* cstring_;
        const std::string* text_;
        View view_;
        const LuaValue* value_ = nullptr;
    };
};

}  // namespace engine
