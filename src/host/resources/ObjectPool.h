#pragma once
// ObjectPool: scene objects made from object templates, kept for reuse.
//
// Objects are grouped by template name in last-in-first-out stacks. Pooled objects sit, at
// local position zero, under a group object named after the template's file name (the last
// part after the final "/", cut at its first ".") below one of two hidden containers that
// survive scene loads: "PrefabPool" at (10000, 10000, 10000) for world objects and
// "UiPrefabPool" (a rectangle transform at (10000, 10000), sized to the screen) for interface
// objects. Both containers are inactive, which hides what they hold.
//
// Released (at start and after ReleaseAll) -> set up (Init, done by the first Instance() or
// InitObjectPool). ReleaseAll destroys every pooled object and both containers.
//
// Scripts: the pool binds scripts through the binder that the script layer installs
// (SetBinder), so this library stays free of Lua. Script parameters and script tables pass
// through as std::any (the script layer's Lua table and class table). A pooled object keeps its
// LuaBehaviour; binding the same script again when it comes out restarts it.
//
// Templates: LoadTemplate asks bundle loading (ResourceMgr::LoadPrefab); in the loose-file run
// mode (FileSystem), where bundle loading holds nothing, the installed asset resolver of the
// scene documents is asked instead, as the editor would load the project's own file.
//
// Failures are reported, not raised: OutPool returns nullptr with the reason in `error` when
// the template cannot be loaded; the other operations log and return nothing.
//
// NOT thread safe: main thread only.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Ref.h"

namespace engine {
class GameObject;
class TemplateAsset;
}  // namespace engine

namespace host {

class ObjectPool {
public:
    // How the pool reaches the scripts. `bind` binds `luaFile` with `initParam` on the object's
    // LuaBehaviour (adding one when it has none) and returns its script table (an empty any for
    // none); `evn` returns the script table of the object's LuaBehaviour (empty without one).
    struct Binder {
        std::function<std::any(engine::GameObject& object, const std::string& luaFile,
                               const std::any& initParam)>
            bind;
        std::function<std::any(engine::GameObject& object)> evn;
    };
    static void SetBinder(Binder binder);

    // The template `prefabName` (see above); nullptr (error logged) when it cannot be loaded.
    static std::shared_ptr<const engine::TemplateAsset> LoadTemplate(const std::string& prefabName);
    // The group name of a template name: "ui/btn_ok.prefab" -> "btn_ok".
    static std::string GroupName(const std::string& prefabName);

    // Sets the pool up first when it is released, then gives the single instance.
    static ObjectPool& Instance();
    // Creates the map and both containers and marks the pool set up.
    static void Init();
    // Whether the pool is released (true at start and after ReleaseAll).
    static bool IsReleased();

    // Init when released; otherwise nothing.
    void InitObjectPool();
    // The top object of the name's stack, or a new instance of the template when the stack is
    // empty or its top was destroyed meanwhile. A pooled object comes back as it was (still
    // under its group); the caller re-parents and activates it. nullptr with `error` set when
    // the template cannot be loaded.
    engine::GameObject* OutPool(const std::string& prefabName, std::string* error = nullptr);
    // OutPool, then binds `luaFile` (when not empty); the script table, or empty.
    std::any OutPool(const std::string& prefabName, const std::string& luaFile,
                     const std::any& initParam, std::string* error = nullptr);
    // Puts `obj` on the name's stack under its group (world or interface container). An object
    // that is gone enters nothing (warning); an object already pooled, under any name, is moved
    // to this stack rather than held twice (warning).
    void EnterPool(const std::string& prefabName, engine::GameObject* obj, bool isUiObject);
    // Creates and pools objects until the stack holds `count` (nothing for count <= 0).
    void PreCreate(const std::string& prefabName, const std::string& luaFile,
                   const std::any& initParam, int count, bool isUiObject);
    // Pre-creates one interface page; returns its script table (also when it was pooled).
    std::any PreCreatView(const std::string& prefabName, const std::string& luaFile,
                          const std::any& initParam);
    // Destroys every pooled object and both containers; the pool is released.
    static void ReleaseAll();

    // For tests and the scripts' diagnostics.
    int PooledCount(const std::string& prefabName) const;
    engine::GameObject* poolContainer() const { return _poolContainer.get(); }
    engine::GameObject* uiPoolContainer() const { return _uiPoolContainer.get(); }

    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

private:
    ObjectPool() = default;
    engine::GameObject* Instantiate(const std::string& prefabName, std::string* error);
    engine::GameObject* Group(const std::string& prefabName, bool isUiObject);
    // Removes `obj` from every stack; true when it was found.
    bool Forget(const engine::GameObject* obj);

    static inline std::map<std::string, std::vector<engine::Ref<engine::GameObject>>> _pool;
    static inline engine::Ref<engine::GameObject> _poolContainer;
    static inline engine::Ref<engine::GameObject> _uiPoolContainer;
    static inline bool _isRelease = true;
    static inline std::unique_ptr<ObjectPool> _instance;
};

}  // namespace host
