#pragma once
// Scene objects and components seen from Lua: a userdata handle over the engine's weak
// reference (engine::Ref), so that a script holding an object sees it go when the object is
// destroyed ("<Class> object has been destroyed" on use, "<Class> (destroyed)" from tostring).
//
// The same live host object always arrives in Lua as the same userdata, so `==` and table keys
// work on it: pushed handles are kept in a weak-valued table of the registry, keyed by the
// object's address; a kept handle whose object is gone (or that was made for another class) is
// replaced, so an address reused by a new object never aliases the old one.
//
//   engine::LuaStack<...> pushes through PushSceneObject(L, object);
//   bound functions take the object as T& or T* and refuse a destroyed one.
//
// NOT thread safe: main thread only, like the objects and the state.

#include <lua5.3/lua.hpp>

#include <memory>
#include <typeinfo>

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaStack.h"
#include "engine/scene/Ref.h"

namespace host {

template <typename T>
class LuaSceneObject final : public engine::LuaObjectRef {
public:
    explicit LuaSceneObject(engine::Ref<T> object) : object_(std::move(object)) {}
    void* Target() const override { return object_.get(); }

private:
    engine::Ref<T> object_;
};

namespace detail {
// Pushes the kept handle of `object` for `typeKey` when it is still good; false (nothing
// pushed) otherwise.
bool PushKeptHandle(lua_State* L, const void* object, const void* typeKey);
// Keeps the userdata on top of the stack as the handle of `object` (the stack is unchanged).
void KeepHandle(lua_State* L, const void* object);
}  // namespace detail

// Pushes `object` as a userdata of T's registered class under `typeKey` (nil for nullptr).
template <typename T>
void PushSceneObjectAs(lua_State* L, T* object, const void* typeKey) {
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    if (detail::PushKeptHandle(L, object, typeKey)) return;
    engine::detail::PushObject(L, typeKey,
                               std::make_unique<LuaSceneObject<T>>(engine::Ref<T>(object)));
    detail::KeepHandle(L, object);
}

template <typename T>
void PushSceneObject(lua_State* L, T* object) {
    PushSceneObjectAs(L, object, engine::LuaTypeKey<T>());
}

}  // namespace host

namespace engine {

// Results of type Ref<T> become scene-object userdata.
template <typename T>
struct LuaStack<Ref<T>> {
    static constexpr bool kIsValue = false;
    static void Push(lua_State* L, const Ref<T>& v) { host::PushSceneObject(L, v.get()); }
};

}  // namespace engine

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace host {
// Pushes a component under the class that shows its type to the scripts: LuaBehaviour,
// UpdateListener, Transform, RectTransform, a class added by AddComponentClass, or the common
// face "Component" (gameObject, transform, enabled) for every other type. nil for nullptr.
void PushComponent(lua_State* L, engine::Component* component);

namespace detail {
struct ComponentClass {
    const void* typeKey;
    void (*push)(lua_State* L, engine::Component* component);
    engine::Component* (*fromTarget)(void* target);
};
void AddComponentClass(const std::type_info& type, const ComponentClass& entry);
}  // namespace detail

// Makes components of exactly type T reach the scripts as userdata of T's registered class
// (PushComponent, GetComponent), and lets those handles stand for a component or its object
// wherever a binding takes one (ComponentArg, GameObjectArg). Register the class itself with
// LuaState::Class and Method<T>/Property<T> as usual. Idempotent.
template <typename T>
void AddComponentClass() {
    detail::AddComponentClass(
        typeid(T),
        {engine::LuaTypeKey<T>(),
         [](lua_State* L, engine::Component* c) { PushSceneObject(L, static_cast<T*>(c)); },
         [](void* target) -> engine::Component* { return static_cast<T*>(target); }});
}
}  // namespace host
