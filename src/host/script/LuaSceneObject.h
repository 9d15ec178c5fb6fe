#pragma once
// Scene objects and components seen from Lua: a userdata handle over the engine's weak
// reference (engine::Ref), so that a script holding an object sees it go when the object is
// destroyed ("<Class> object has been destroyed" on use, "<Class> (destroyed)" from tostring).
//
//   engine::LuaStack<...> pushes through PushSceneObject(L, object);
//   bound functions take the object as T& or T* and refuse a destroyed one.
//
// NOT thread safe: main thread only, like the objects and the state.

#include <lua5.3/lua.hpp>

#include <memory>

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

// Pushes `object` as a userdata of T's registered class (nil for nullptr).
template <typename T>
void PushSceneObject(lua_State* L, T* object) {
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    engine::detail::PushObject(L, engine::LuaTypeKey<T>(),
                               std::make_unique<LuaSceneObject<T>>(engine::Ref<T>(object)));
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
