#pragma once
// The common face of every component class the scripts see: gameObject, transform, enabled
// and name. Binding files add it to their component classes before their own members.
//
// Main thread only.

#include "engine/lua/LuaClass.h"
#include "engine/scene/GameObject.h"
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

}  // namespace host
