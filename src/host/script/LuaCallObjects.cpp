/*
 * Lets scripts create, pool and equip scene objects, and attach Lua scripts to them. Attaching
 * goes through BindOn, whether it starts from LoadPrefab, BindLua, OutPool or the binder that
 * InstallPoolBinder gives to ObjectPool. Values cross the pool's interface as std::any, and
 * TableOf and ValueOf unwrap them again. Failures take two routes: LoadPrefab and BindLua log and
 * return an empty result, while AddComponent and OutPool raise a Lua error. Bind installs the pool
 * binder before it registers the operations.
 */
#include "host/script/LuaCallObjects.h"

#include <lua5.3/lua.hpp>

#include <any>
#include <stdexcept>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "host/logging/_l.h"
#include "host/resources/ObjectPool.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaMgr.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"

namespace host {
namespace {

// Removes each "(Clone)" wherever it stands, so "Tree(Clone)(Clone)" becomes "Tree". The search
// restarts at the front after an erase, which also catches a marker that the erase itself has
// joined together.
std::string WithoutClone(std::string name) {
    static const std::string clone = "(Clone)";
    for (auto at = name.find(clone); at != std::string::npos; at = name.find(clone))
        name.erase(at, clone.size());
    return name;
}

// The pointer form of any_cast gives nullptr on a mismatch instead of throwing, so an empty
// std::any or one holding another type yields a default LuaTable. The stored type must be exactly
// LuaTable.
engine::LuaTable TableOf(const std::any& param) {
    if (const auto* table = std::any_cast<engine::LuaTable>(&param)) return *table;
    return {};
}

// Counterpart of TableOf for results: anything but an exact LuaValue becomes an empty one.
engine::LuaValue ValueOf(const std::any& result) {
    if (const auto* value = std::any_cast<engine::LuaValue>(&result)) return *value;
    return {};
}

// The scene object a Lua value names, nullptr when the handle's object is gone. Anything that
// is not a scene-object handle is a Lua error naming the operation.
engine::GameObject* ObjectOrGone(const engine::LuaValue& value, const char* op) {
    // A null object alone is ambiguous, so this flag separates a value that is no handle, which
    // raises an error, from a handle whose object is gone, which returns nullptr.
    bool handle = false;
    engine::GameObject* object = detail::GameObjectOrGone(value, &handle);
    if (!handle) {
        throw engine::LuaArgError(std::string("bad argument #2 to ") + op +
                                  " (GameObject expected)");
    }
    return object;
}

// The registered component type whose Lua class is the table `type`.
std::string TypeNameOfClass(const engine::LuaTable& type) {
    engine::LuaState* state = type.Ref().State();
    // A table without a Lua state has no globals to search, so it counts as not found.
    if (state == nullptr) return {};
    engine::LuaTable globals = state->Globals();
    // Works backwards from names to classes: each registered name is looked up in the globals and
    // compared with the given table. A class is therefore found only while it is reachable as a
    // global under its registered name.
    for (const std::string& name : engine::ComponentRegistry::Names()) {
        if (globals.Get(name) == engine::LuaValue(type)) return name;
    }
    // The empty name means no match, and AddComponent turns it into an argument error.
    return {};
}

ComponentArg AddByName(engine::GameObject& obj, const std::string& classname) {
    // Looking the name up first gives an unknown type its own message, apart from a known type
    // that the object refuses.
    if (engine::ComponentRegistry::Find(classname) == nullptr)
        throw engine::LuaArgError("no component type named '" + classname + "'");
    engine::Component* c = obj.AddComponent(classname);
    if (c == nullptr) throw engine::LuaArgError("'" + classname + "' cannot be added");
    return {c};
}

}  // namespace

// Nothing is caught here, so a failure in BindScript reaches the caller, and LoadPrefab and
// BindLua rely on that to log it. The return value is the behaviour's Evn after binding.
engine::LuaValue LuaCallObjects::BindOn(engine::GameObject& object, const std::string& luaFile,
                                        const engine::LuaTable& initParam) {
    auto* behaviour = object.GetComponent<LuaBehaviour>();
    // An existing LuaBehaviour is reused, so binding a second time does not add a second
    // component.
    if (behaviour == nullptr) behaviour = object.AddComponent<LuaBehaviour>();
    behaviour->BindScript(luaFile, initParam);
    return behaviour->Evn();
}

// Returns nullptr when the template cannot be loaded or instantiated, and may also throw; both
// LoadPrefab overloads handle the two cases.
engine::GameObject* LuaCallObjects::Instantiate(const std::string& prefabName) {
    auto asset = ObjectPool::LoadTemplate(prefabName);
    if (!asset) return nullptr;
    engine::GameObject* object = engine::SceneData::Instantiate(asset);
    // The name is cleaned so that scripts can find the object by its plain prefab name.
    if (object != nullptr) object->SetName(WithoutClone(object->name()));
    return object;
}

engine::GameObject* LuaCallObjects::LoadPrefab(const std::string& prefabName) {
    engine::GameObject* object = nullptr;
    try {
        object = Instantiate(prefabName);
    } catch (const std::exception&) {
        // An exception is folded into the null result, so both kinds of failure share the log line
        // below.
        object = nullptr;
    }
    if (object == nullptr) {
        _l::e(
            "====================== LoadPrefab ERROR ====================== \n\n "
            "prefabName:        {0}\n\n",
            prefabName);
    }
    return object;
}

// Unlike the overload with a name only, this returns the script's value and not the object.
engine::LuaValue LuaCallObjects::LoadPrefab(const std::string& prefabName,
                                            const std::string& luaFile,
                                            const engine::LuaTable& initParam) {
    try {
        engine::GameObject* object = Instantiate(prefabName);
        // Throwing sends a missing template through the same handler as a failed binding.
        if (object == nullptr) throw std::runtime_error("no template");
        // Without a script the object has still been created; only the returned value is empty.
        if (luaFile.empty()) return {};
        return BindOn(*object, luaFile, initParam);
    } catch (const std::exception&) {
        _l::e(
            "====================== LoadPrefabWithScript ERROR ====================== \n\n "
            "prefabName:        {0} \n luaFile:        {1}\n\n",
            prefabName, luaFile);
        return {};
    }
}

engine::LuaValue LuaCallObjects::BindLua(engine::GameObject* layer, const std::string& luaFile,
                                         const engine::LuaTable& initParam) {
    // Tested before the object, so an empty file name returns quietly even when layer is null.
    if (luaFile.empty()) return {};
    try {
        if (layer == nullptr) throw std::runtime_error("no object");
        return BindOn(*layer, luaFile, initParam);
    } catch (const std::exception&) {
        _l::e(
            "====================== BindLua ERROR ====================== \n\n luaFile:        "
            "{0} \n",
            luaFile);
        return {};
    }
}

// Gives the pool two functions: one binds a script and returns its value, the other fetches the
// value of an object already bound. The parameter has to arrive as a std::any holding a LuaTable,
// or the script gets a default table.
void LuaCallObjects::InstallPoolBinder() {
    ObjectPool::SetBinder(
        {[](engine::GameObject& object, const std::string& luaFile, const std::any& param) {
             return std::any(BindOn(object, luaFile, TableOf(param)));
         },
         [](engine::GameObject& object) {
             auto* behaviour = object.GetComponent<LuaBehaviour>();
             // An object without a LuaBehaviour yields an empty std::any.
             return behaviour ? std::any(behaviour->Evn()) : std::any();
         }});
}

void LuaCallObjects::Bind(engine::LuaClass& luaCall) {
    // Done first so that the binder is in place before a script can reach the pool operations.
    InstallPoolBinder();
    using LoadPlain = engine::GameObject* (*)(const std::string&);
    using LoadScript =
        engine::LuaValue (*)(const std::string&, const std::string&, const engine::LuaTable&);
    luaCall
        .Static(
            "GetLuaSvrProxyObj",
            []() {
                // HasInstance is asked first so that Instance is not called when there is no
                // manager; the script then gets a null object.
                return GameObjectArg{LuaMgr::HasInstance() ? LuaMgr::Instance().getObj() : nullptr};
            })
        .Static("AddComponent",
                [](GameObjectArg obj, std::string classname) {
                    return AddByName(*obj.object, classname);
                })
        .Static("AddComponent",
                [](GameObjectArg obj, engine::LuaTable type) {
                    // The class-table form is reduced to a name and then follows the same path as
                    // the string form.
                    const std::string name = TypeNameOfClass(type);
                    if (name.empty())
                        throw engine::LuaArgError(
                            "bad argument #2 (no registered component "
                            "type)");
                    return AddByName(*obj.object, name);
                })
        .Static("LoadPrefab",
                [](std::string name) {
                    // The cast picks the overload that returns the object, and GameObjectArg wraps
                    // it, null included.
                    return GameObjectArg{static_cast<LoadPlain>(&LuaCallObjects::LoadPrefab)(name)};
                })
        .Static("LoadPrefab", static_cast<LoadScript>(&LuaCallObjects::LoadPrefab))
        .Static("BindLua",
                [](GameObjectArg layer, std::string luaFile, engine::LuaTable initParam) {
                    return LuaCallObjects::BindLua(layer.object, luaFile, initParam);
                })
        .Static("InitObjectPool", []() { ObjectPool::Instance().InitObjectPool(); })
        .Static("OutPool",
                [](std::string prefabName) {
                    std::string error;
                    engine::GameObject* object = ObjectPool::Instance().OutPool(prefabName, &error);
                    // The pool's own error text becomes the Lua error, so a script never receives
                    // a null object from OutPool.
                    if (object == nullptr) throw engine::LuaArgError(error);
                    return GameObjectArg{object};
                })
        .Static("OutPool",
                [](std::string prefabName, std::string luaFile, engine::LuaTable initParam) {
                    std::string error;
                    ObjectPool& pool = ObjectPool::Instance();
                    engine::GameObject* object = pool.OutPool(prefabName, &error);
                    if (object == nullptr) throw engine::LuaArgError(error);
                    // Written out as LuaValue() because both returns must have the same type for
                    // the lambda's result to be deduced. The object has already left the pool at
                    // this point.
                    if (luaFile.empty()) return engine::LuaValue();
                    return BindOn(*object, luaFile, initParam);
                })
        .Static("EnterPool",
                [](std::string prefabName, engine::LuaValue obj, bool isUiObject) {
                    // A handle whose object is gone passes nullptr on to the pool; a value that is
                    // no handle raises an error before the pool is called.
                    ObjectPool::Instance().EnterPool(prefabName, ObjectOrGone(obj, "EnterPool"),
                                                     isUiObject);
                })
        .Static("PreCreate",
                [](std::string prefabName, std::string luaFile, engine::LuaTable initParam,
                   int count, bool isUiObject) {
                    // Wrapping the LuaTable itself keeps the exact type that TableOf looks for
                    // when the pool calls the binder.
                    ObjectPool::Instance().PreCreate(prefabName, luaFile, std::any(initParam),
                                                     count, isUiObject);
                })
        .Static("PreCreatView",
                [](std::string prefabName, std::string luaFile, engine::LuaTable initParam) {
                    // The pool's result is unwrapped here, so a result that holds no LuaValue
                    // reaches the script as an empty value.
                    return ValueOf(ObjectPool::Instance().PreCreatView(prefabName, luaFile,
                                                                       std::any(initParam)));
                })
        .Static("ReleaseObjectPool", []() { ObjectPool::ReleaseAll(); });
}

}  // namespace host
