#pragma once
// The common face of every component class the scripts see: gameObject, transform, enabled
// and name. Binding files add it to their component classes before their own members, and
// bind reference fields to other components with AddComponentRef.
//
// Main thread only.

#include <optional>
#include <string>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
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

}  // namespace host
