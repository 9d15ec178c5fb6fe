#pragma once
// Internal to the binding: the C++ side of one bound Lua name.
//
// Every name a class binds (Class.op, Class.prop, obj:op, obj.prop) is one closure of
// LuaDispatch whose upvalue points at a LuaOverloadSet; the set holds the overloads registered
// under that name in registration order. Sets are owned by their state's LuaBindingStore and
// live exactly as long as the state is open. Owner thread only, like the state.

#include <lua5.3/lua.hpp>

#include <cstddef>
#include <functional>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

namespace engine::detail {

// Which table of a class or type a bound name lives in.
enum class LuaMemberKind : unsigned char {
    Static,        // the class table itself
    StaticGetter,  // the class metatable's __getters
    StaticSetter,  // the class metatable's __setters
    Method,        // the type metatable's __methods
    Getter,        // the type metatable's __getters
    Setter,        // the type metatable's __setters
};

struct LuaOverload {
    int arity = 0;                          // arguments after the object for methods
    bool (*matches)(lua_State*) = nullptr;  // do the Lua types fit the parameters?
    std::function<int(lua_State*)> invoke;  // reads the arguments, calls, pushes the results
};

// Most names have a single overload: it is held in place, further ones after it. The set's
// own storage (the name, further overloads) comes from its store's arena.
struct LuaOverloadSet {
    explicit LuaOverloadSet(std::pmr::memory_resource* arena) : member(arena), more_(arena) {}

    const std::string* owner = nullptr;  // the class that bound the name first (for messages)
    std::pmr::string member;             // the bound name
    char separator = '.';                // ':' for methods: "Class:op"
    bool method = false;                 // called on an object: argument 1 is the object

    void Add(LuaOverload overload) {
        if (count_ == 0) {
            first_ = std::move(overload);
        } else {
            more_.push_back(std::move(overload));
        }
        ++count_;
    }
    std::size_t Count() const { return count_; }
    // The overloads in registration order.
    const LuaOverload& At(std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }

    // owner + separator + member ("Class.op", "Class:op"): the name shown in error messages.
    std::string Name() const;
    int Dispatch(lua_State* L) const;

private:
    std::size_t count_ = 0;
    LuaOverload first_;
    std::pmr::vector<LuaOverload> more_;
};

// The C function of every bound operation (upvalue 1: its LuaOverloadSet).
int LuaDispatch(lua_State* L);

}  // namespace engine::detail
