#pragma once
// The scene-object operations of the LuaCall script API: the proxy object (GetLuaSvrProxyObj),
// AddComponent by type name or by a component class's global, instantiating templates
// (LoadPrefab, with or without a script), binding a script to an existing object (BindLua), and
// the object pool (InitObjectPool, OutPool, EnterPool, PreCreate, PreCreatView,
// ReleaseObjectPool). It also installs the pool's script binder.
//
// Failures: instantiation and binding failures are logged with the "LoadPrefab ERROR",
// "LoadPrefabWithScript ERROR" and "BindLua ERROR" banners and give nil; a template that the
// pool cannot load, an unknown component type and wrong arguments are Lua errors naming the
// operation.
//
// Main thread (called from Lua).

#include <string>

#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"

namespace engine {
class GameObject;
class LuaClass;
}  // namespace engine

namespace host {

class LuaCallObjects {
public:
    // The object's LuaBehaviour (added when it has none) bound to `luaFile`: its Evn.
    static engine::LuaValue BindOn(engine::GameObject& object, const std::string& luaFile,
                                   const engine::LuaTable& initParam);
    // Instantiates `prefabName` and removes every "(Clone)" from the name; nullptr when the
    // template cannot be loaded or built (no banner: the callers add theirs).
    static engine::GameObject* Instantiate(const std::string& prefabName);

    static engine::GameObject* LoadPrefab(const std::string& prefabName);
    static engine::LuaValue LoadPrefab(const std::string& prefabName, const std::string& luaFile,
                                       const engine::LuaTable& initParam);
    static engine::LuaValue BindLua(engine::GameObject* layer, const std::string& luaFile,
                                    const engine::LuaTable& initParam);

    // Installs the pool binder (idempotent).
    static void InstallPoolBinder();
    static void Bind(engine::LuaClass& luaCall);
};

}  // namespace host
