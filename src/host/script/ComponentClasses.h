#pragma once
// What the binding files of this folder use to give a component type its script face.
//
//   AddComponentFace<T>(c)       the common face: gameObject, transform, enabled, name
//   AddComponentRef(c, f, &T::m, w) a field holding a component reference (nil or a C)
//   BindComponentClass<T>(s, n)  RegisterComponentClass<T>, the class n and its common face
//   RegisterComponentClass<T>()  makes handles of T's class count as components wherever an
//                                argument takes one (ComponentArg, GameObjectArg, ...), and
//                                makes PushComponent push a T under T's class; the most
//                                derived registered class wins
//   ComponentOf<T>               an argument that must be a T component (a handle of any
//                                component class whose component is a T)
//   SharedArg<T>                 an argument that keeps what the script passed (a texture, a
//                                sprite, a material): a T handle, or nil for none; as a
//                                result, the handle over the shared T (nil for none)
//   EventHandle<Owner, M>        a result: a userdata over a member of a scene object (a
//                                button's click event), alive while its owner is
//
// Main thread only, like the state.

#include <lua5.3/lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"

namespace host {

template <typename T>
void AddComponentFace(engine::LuaClass& c) {
    c.Property<T>("gameObject", [](T& self) { return GameObjectArg{self.gameObject()}; });
    c.Property<T>("transform", [](T& self) { return ComponentArg{self.transform()}; });
    c.Property<T>(
        "enabled", [](T& self) { return self.enabled(); },
        [](T& self, bool on) { self.SetEnabled(on); });
    c.Property<T>("name", [](T& self) { return self.name(); });
}

// A field holding a reference to a component of type C: reads give the component (nil when
// none or gone), writes take one of that type or nil; another component is an error naming
// `what` (Class.field).
template <typename T, typename C>
void AddComponentRef(engine::LuaClass& c, const char* field, engine::Ref<C> T::*member,
                     const char* what) {
    c.Property<T>(
        field, [member](T& self) { return ComponentArg{(self.*member).get()}; },
        [member, what](T& self, std::optional<ComponentArg> value) {
            C* typed = value ? dynamic_cast<C*>(value->component) : nullptr;
            if (value && typed == nullptr)
                throw engine::LuaArgError(std::string(what) + ": a component of another type");
            self.*member = typed;
        });
}

// One registered component class (see RegisterComponentClass).
struct ComponentClassEntry {
    const void* typeKey = nullptr;
    const std::type_info* type = nullptr;
    // The component behind a handle's target pointer.
    engine::Component* (*fromTarget)(void*) = nullptr;
    // Whether the component is a T (dynamic_cast).
    bool (*accepts)(engine::Component*) = nullptr;
    void (*push)(lua_State*, engine::Component*) = nullptr;
};
// Adds the entry (idempotent by type key).
void AddComponentClass(const ComponentClassEntry& entry);

template <typename T>
void RegisterComponentClass() {
    ComponentClassEntry entry;
    entry.typeKey = engine::LuaTypeKey<T>();
    entry.type = &typeid(T);
    entry.fromTarget = [](void* target) -> engine::Component* { return static_cast<T*>(target); };
    entry.accepts = [](engine::Component* c) { return dynamic_cast<T*>(c) != nullptr; };
    entry.push = [](lua_State* L, engine::Component* c) {
        PushSceneObject(L, static_cast<T*>(dynamic_cast<T*>(c)));
    };
    AddComponentClass(entry);
}

// RegisterComponentClass<T>, then the class `name` for T's objects with the common face.
template <typename T>
engine::LuaClass BindComponentClass(engine::LuaState& state, std::string_view name) {
    RegisterComponentClass<T>();
    engine::LuaClass c = state.Class(name);
    c.BindType<T>();
    AddComponentFace<T>(c);
    return c;
}

template <typename T>
struct ComponentOf {
    T* component = nullptr;
};

template <typename T>
struct SharedArg {
    std::shared_ptr<T> value;
};

// A member of a scene object seen from Lua: gone when the owner is.
template <typename Owner, typename M>
class MemberHandle final : public engine::LuaObjectRef {
public:
    MemberHandle(Owner* owner, M& (Owner::*get)()) : owner_(owner), get_(get) {}
    void* Target() const override {
        Owner* owner = owner_.get();
        return owner ? &(owner->*get_)() : nullptr;
    }

private:
    engine::Ref<Owner> owner_;
    M& (Owner::*get_)();
};

// A result that reaches Lua as a MemberHandle: the member `get` of `owner`, as a userdata of
// M's class.
template <typename Owner, typename M>
struct EventHandle {
    Owner* owner;
    M& (Owner::*get)();
};

}  // namespace host

namespace engine {

template <typename Owner, typename M>
struct LuaStack<host::EventHandle<Owner, M>> {
    static constexpr bool kIsValue = false;
    static void Push(lua_State* L, const host::EventHandle<Owner, M>& v) {
        detail::PushObject(L, LuaTypeKey<M>(),
                           std::make_unique<host::MemberHandle<Owner, M>>(v.owner, v.get));
    }
};

template <typename T>
struct LuaStack<host::ComponentOf<T>> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) { return LuaStack<host::ComponentArg>::Is(L, i); }
    static host::ComponentOf<T> Get(lua_State* L, int i) {
        T* component = dynamic_cast<T*>(LuaStack<host::ComponentArg>::Get(L, i).component);
        if (component == nullptr) {
            const std::string name = detail::ClassNameOf(L, LuaTypeKey<T>());
            detail::ThrowArgError(L, i, name.c_str());
        }
        return {component};
    }
};

template <typename T>
struct LuaStack<host::SharedArg<T>> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || LuaObjectArg<T>::Is(L, i);
    }
    static host::SharedArg<T> Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        LuaObjectArg<T>::Get(L, i);  // checks the class and that the object is alive
        auto* box = detail::ToBox(L, i);
        if (auto* shared = dynamic_cast<LuaSharedObject<T>*>(box->ref)) return {shared->Shared()};
        throw LuaArgError(detail::ClassNameOf(L, LuaTypeKey<T>()) + " cannot be kept here");
    }
    static void Push(lua_State* L, const host::SharedArg<T>& v) {
        LuaStack<std::shared_ptr<T>>::Push(L, v.value);
    }
};

}  // namespace engine
