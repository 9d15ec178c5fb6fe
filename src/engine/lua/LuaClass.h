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
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaOverload.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"

namespace engine {

class LuaState;

namespace detail {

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
    // A plain function: the check depends on the parameter types only.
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
    LuaClass(LuaState& state, std::string_view name);

    const std::string& Name() const { return *name_; }

    template <typename F>
    LuaClass& Static(std::string_view op, F fn) {
        Add(detail::LuaMemberKind::Static, nullptr, op, detail::MakeOverload(std::move(fn), false));
        return *this;
    }

    // Class.prop: `get()` gives the value; `set(value)` stores one (read-only without it).
    template <typename G>
    LuaClass& StaticProperty(std::string_view prop, G get) {
        Add(detail::LuaMemberKind::StaticGetter, nullptr, prop,
            detail::MakeOverload(std::move(get), false));
        return *this;
    }
    template <typename G, typename S>
    LuaClass& StaticProperty(std::string_view prop, G get, S set) {
        Add(detail::LuaMemberKind::StaticGetter, nullptr, prop,
            detail::MakeOverload(std::move(get), false));
        Add(detail::LuaMemberKind::StaticSetter, nullptr, prop,
            detail::MakeOverload(std::move(set), false));
        return *this;
    }

    // obj:op(...): `fn` is a member function of T or a callable taking T& first.
    template <typename T, typename F>
    LuaClass& Method(std::string_view op, F fn) {
        if constexpr (std::is_member_function_pointer_v<F>) {
            Add(detail::LuaMemberKind::Method, LuaTypeKey<T>(), op,
                detail::MakeOverload(detail::AdaptMember<T>(fn), true));
        } else {
            Add(detail::LuaMemberKind::Method, LuaTypeKey<T>(), op,
                detail::MakeOverload(std::move(fn), true));
        }
        return *this;
    }

    // obj.prop: `get(T&)` gives the value; `set(T&, value)` stores one.
    template <typename T, typename G>
    LuaClass& Property(std::string_view prop, G get) {
        Add(detail::LuaMemberKind::Getter, LuaTypeKey<T>(), prop,
            detail::MakeOverload(std::move(get), true));
        return *this;
    }
    template <typename T, typename G, typename S>
    LuaClass& Property(std::string_view prop, G get, S set) {
        Add(detail::LuaMemberKind::Getter, LuaTypeKey<T>(), prop,
            detail::MakeOverload(std::move(get), true));
        Add(detail::LuaMemberKind::Setter, LuaTypeKey<T>(), prop,
            detail::MakeOverload(std::move(set), true));
        return *this;
    }
    // obj.field: a data member, read and written.
    template <typename T, typename V>
    LuaClass& Field(std::string_view field, V T::*member) {
        return Property<T>(
            field, [member](T& self) -> V { return self.*member; },
            [member](T& self, V value) { self.*member = std::move(value); });
    }

    // Class.<prop> (by default Class.Instance): the single instance, looked up at every use
    // through `get` (nullptr while there is none).
    template <typename T>
    LuaClass& Singleton(std::function<T*()> get, std::string_view prop = "Instance") {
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
    // Adds `overload` under `member` (`type`: the host type for object members, else unused).
    // The first overload of a name puts its dispatch closure in place; later ones join it.
    void Add(detail::LuaMemberKind kind, const void* type, std::string_view member,
             detail::LuaOverload overload);
    void SetStaticObject(std::string_view prop, const void* type,
                         std::unique_ptr<LuaObjectRef> ref);
    void BindTypeKey(const void* type);

    LuaState& state_;
    const std::string* name_;  // kept by the state's binding store
};

template <typename E>
void LuaState::Enum(std::string_view name,
                    const std::vector<std::pair<std::string, std::int64_t>>& values) {
    LuaEnumInfo<E>::Store(name, values);
    Enum(name, values);
}

}  // namespace engine
