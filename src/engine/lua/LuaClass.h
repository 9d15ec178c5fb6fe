#pragma once
// Registration of host classes for the scripts.
//
//   Class.op(...)           static operation            Static("op", fn)
//   Class.prop / = v        static property or field    StaticProperty("prop", get[, set])
//   Class.Instance:op(...)  operation of the instance   Method<T>("op", &T::op), Singleton<T>
//   obj.prop / = v          property or field           Property<T>(...), Field<T>(...)
//   Enum globals            tables of numbers           LuaState::Enum
//
// Several registrations under one name are overloads: the call picks the candidates that take
// as many arguments as were passed, then the first of them (in registration order) whose
// parameter types accept the Lua types. Bound functions check their arguments; a mismatch,
// a destroyed host object or a C++ exception becomes a Lua error (LuaBorder), never a crash.
// Integer parameters accept integers and floats with an integral value; results keep C++
// integers as Lua integers. Owner thread only, like the state.

#include <lua5.3/lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"

namespace engine {

class LuaState;

namespace detail {

struct LuaOverload {
    int arity = 0;  // arguments after the object for methods
    std::function<bool(lua_State*)> matches;
    std::function<int(lua_State*)> invoke;
};

struct LuaOverloadSet {
    std::string name;  // "Class.op" or "Class:op", for messages
    bool method = false;
    bool pushed = false;  // its closure is in place
    std::vector<LuaOverload> overloads;
    int Dispatch(lua_State* L) const;
};

// The C function of every bound operation (upvalue 1: its LuaOverloadSet).
int LuaDispatch(lua_State* L);

template <typename F>
struct FnTraits : FnTraits<decltype(&std::decay_t<F>::operator())> {};
template <typename R, typename... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...) const noexcept> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <typename R, typename... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <typename F, typename R, typename... A, size_t... I>
int InvokeWith([[maybe_unused]] lua_State* L, F& fn, std::tuple<A...>*, std::index_sequence<I...>) {
    // Braced initialisation reads the arguments left to right.
    std::tuple<typename LuaArg<A>::Held...> held{LuaArg<A>::Get(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
        fn(LuaArg<A>::Pass(std::get<I>(held))...);
        return 0;
    } else {
        return LuaPushResult(L, fn(LuaArg<A>::Pass(std::get<I>(held))...));
    }
}

template <typename... A, size_t... I>
bool MatchesWith([[maybe_unused]] lua_State* L, std::tuple<A...>*, std::index_sequence<I...>) {
    return (LuaArg<A>::Is(L, static_cast<int>(I) + 1) && ...);
}

// An overload from a callable whose parameters are read from stack slots 1..n.
template <typename F>
LuaOverload MakeOverload(F fn, bool method) {
    using Traits = FnTraits<F>;
    using Args = typename Traits::Args;
    using R = typename Traits::Ret;
    constexpr size_t n = std::tuple_size_v<Args>;
    LuaOverload o;
    o.arity = static_cast<int>(n) - (method ? 1 : 0);
    o.matches = [](lua_State* L) {
        return MatchesWith(L, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
    };
    o.invoke = [fn = std::move(fn)](lua_State* L) mutable {
        return InvokeWith<F, R>(L, fn, static_cast<Args*>(nullptr), std::make_index_sequence<n>{});
    };
    return o;
}

// A member function pointer as a callable taking the object first.
template <typename T, typename R, typename... A>
auto AdaptMember(R (T::*fn)(A...)) {
    return [fn](T& self, A... a) -> R { return (self.*fn)(std::forward<A>(a)...); };
}
template <typename T, typename R, typename... A>
auto AdaptMember(R (T::*fn)(A...) const) {
    return [fn](T& self, A... a) -> R { return (self.*fn)(std::forward<A>(a)...); };
}

}  // namespace detail

class LuaClass {
public:
    LuaClass(LuaState& state, std::string name);

    const std::string& Name() const { return name_; }

    template <typename F>
    LuaClass& Static(const std::string& op, F fn) {
        AddStatic(op, detail::MakeOverload(std::move(fn), false));
        return *this;
    }

    // Class.prop: `get()` gives the value; `set(value)` stores one (read-only without it).
    template <typename G>
    LuaClass& StaticProperty(const std::string& prop, G get) {
        AddStaticGetter(prop, detail::MakeOverload(std::move(get), false));
        return *this;
    }
    template <typename G, typename S>
    LuaClass& StaticProperty(const std::string& prop, G get, S set) {
        AddStaticGetter(prop, detail::MakeOverload(std::move(get), false));
        AddStaticSetter(prop, detail::MakeOverload(std::move(set), false));
        return *this;
    }

    // obj:op(...): `fn` is a member function of T or a callable taking T& first.
    template <typename T, typename F>
    LuaClass& Method(const std::string& op, F fn) {
        BindType<T>();
        if constexpr (std::is_member_function_pointer_v<F>) {
            AddMethod(LuaTypeKey<T>(), op, detail::MakeOverload(detail::AdaptMember<T>(fn), true));
        } else {
            AddMethod(LuaTypeKey<T>(), op, detail::MakeOverload(std::move(fn), true));
        }
        return *this;
    }

    // obj.prop: `get(T&)` gives the value; `set(T&, value)` stores one.
    template <typename T, typename G>
    LuaClass& Property(const std::string& prop, G get) {
        BindType<T>();
        AddGetter(LuaTypeKey<T>(), prop, detail::MakeOverload(std::move(get), true));
        return *this;
    }
    template <typename T, typename G, typename S>
    LuaClass& Property(const std::string& prop, G get, S set) {
        BindType<T>();
        AddGetter(LuaTypeKey<T>(), prop, detail::MakeOverload(std::move(get), true));
        AddSetter(LuaTypeKey<T>(), prop, detail::MakeOverload(std::move(set), true));
        return *this;
    }
    // obj.field: a data member, read and written.
    template <typename T, typename V>
    LuaClass& Field(const std::string& field, V T::*member) {
        return Property<T>(
            field, [member](T& self) -> V { return self.*member; },
            [member](T& self, V value) { self.*member = std::move(value); });
    }

    // Class.<prop> (by default Class.Instance): the single instance, looked up at every use
    // through `get` (nullptr while there is none).
    template <typename T>
    LuaClass& Singleton(std::function<T*()> get, const std::string& prop = "Instance") {
        BindType<T>();
        SetStaticObject(prop, LuaTypeKey<T>(),
                        std::make_unique<LuaResolvedObject<T>>(std::move(get)));
        return *this;
    }

    // Makes T's objects userdata of this class (done by Method/Property/Field/Singleton).
    template <typename T>
    LuaClass& BindType() {
        BindTypeKey(LuaTypeKey<T>());
        return *this;
    }

private:
    void AddStatic(const std::string& op, detail::LuaOverload overload);
    void AddStaticGetter(const std::string& prop, detail::LuaOverload overload);
    void AddStaticSetter(const std::string& prop, detail::LuaOverload overload);
    void AddMethod(const void* type, const std::string& op, detail::LuaOverload overload);
    void AddGetter(const void* type, const std::string& prop, detail::LuaOverload overload);
    void AddSetter(const void* type, const std::string& prop, detail::LuaOverload overload);
    void SetStaticObject(const std::string& prop, const void* type,
                         std::unique_ptr<LuaObjectRef> ref);
    void BindTypeKey(const void* type);

    LuaState& state_;
    std::string name_;
};

template <typename E>
void LuaState::Enum(std::string_view name,
                    const std::vector<std::pair<std::string, std::int64_t>>& values) {
    LuaEnumInfo<E>::Store(name, values);
    Enum(name, values);
}

}  // namespace engine
