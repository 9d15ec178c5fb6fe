#pragma once
// Component classes of the scripts beyond the scene's own (the widgets and effects): a class
// bound with BindComponentClass<T> has the common component face (gameObject, transform,
// enabled, name), GameObject:GetComponent("T") and every other component result push a T under
// its own class, and its handles pass wherever a scene object or component is taken. Bind a
// derived class after its base, so that the derived one wins.
//
// Main thread only, like the state.

#include <lua5.3/lua.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"

namespace host {

namespace detail {
struct ComponentClass {
    const void* typeKey;
    engine::Component* (*fromTarget)(void* target);
    bool (*push)(lua_State* L, engine::Component* component);
};
// Adds the class (again: replaces it, keeping its place).
void AddComponentClass(const ComponentClass& type);
// In binding order.
const std::vector<ComponentClass>& ComponentClasses();
}  // namespace detail

template <typename T>
void AddComponentFace(engine::LuaClass& c) {
    c.Property<T>("gameObject", [](T& self) { return GameObjectArg{self.gameObject()}; });
    c.Property<T>("transform", [](T& self) { return ComponentArg{self.transform()}; });
    c.Property<T>(
        "enabled", [](T& self) { return self.enabled(); },
        [](T& self, bool on) { self.SetEnabled(on); });
    c.Property<T>("name", [](T& self) { return self.name(); });
}

template <typename T>
engine::LuaClass BindComponentClass(engine::LuaState& state, std::string_view name) {
    detail::AddComponentClass(
        {engine::LuaTypeKey<T>(),
         [](void* target) -> engine::Component* { return static_cast<T*>(target); },
         [](lua_State* L, engine::Component* component) {
             auto* typed = dynamic_cast<T*>(component);
             if (typed != nullptr) PushSceneObject(L, typed);
             return typed != nullptr;
         }});
    engine::LuaClass c = state.Class(name);
    c.BindType<T>();
    AddComponentFace<T>(c);
    return c;
}

}  // namespace host
