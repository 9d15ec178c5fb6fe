/*
 * Hands out scene objects and takes them back through stacks keyed by the full template name.
 * OutPool() pops a stack or makes a new object, while EnterPool() pushes one and parks it under a
 * group below a hidden container; PreCreate() and PreCreatView() fill stacks ahead of use through
 * EnterPool(). The stacks, containers and released flag are static, so the single instance carries
 * no data of its own. Init() must have run before objects are pooled, which Instance() sees to.
 */
#include "host/resources/ObjectPool.h"

#include <utility>

#include "engine/asset/Asset.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"

namespace host {
namespace {

// Held apart from the pool's own state, so ReleaseAll() leaves the installed binder in place.
ObjectPool::Binder& TheBinder() {
    static ObjectPool::Binder binder;
    return binder;
}

std::any Bind(engine::GameObject& object, const std::string& luaFile, const std::any& param) {
    const auto& binder = TheBinder();
    if (!binder.bind) {
        _l::e("ObjectPool: no script binder installed, {0} not bound", luaFile);
        return {};
    }
    return binder.bind(object, luaFile, param);
}

std::any Evn(engine::GameObject& object) {
    const auto& binder = TheBinder();
    return binder.evn ? binder.evn(object) : std::any();
}

void SizeToScreen(engine::RectTransform* rect) {
    rect->SetSizeDelta({static_cast<float>(engine::Screen::width()),
                        static_cast<float>(engine::Screen::height())});
}

}  // namespace

void ObjectPool::SetBinder(Binder binder) {
    TheBinder() = std::move(binder);
}

std::shared_ptr<const engine::TemplateAsset> ObjectPool::LoadTemplate(
    const std::string& prefabName) {
    if (GameMgr::RunModeData().ResourceMode == "FileSystem") {
        // The cast also gives null for an asset that is not a template, so that case is logged as
        // not found too.
        auto asset = std::dynamic_pointer_cast<const engine::TemplateAsset>(
            engine::SceneData::ResolveAsset(prefabName, engine::AssetType::Template));
        if (!asset) _l::e("LoadPrefab, template not found: " + prefabName);
        return asset;
    }
    return ResourceMgr::Instance().LoadPrefab(prefabName);
}

std::string ObjectPool::GroupName(const std::string& prefabName) {
    const auto slash = prefabName.rfind('/');
    std::string last = slash == std::string::npos ? prefabName : prefabName.substr(slash + 1);
    // Cuts at the first dot of the last part, not the last one: "ui/page.v2.prefab" gives "page".
    const auto dot = last.find('.');
    return dot == std::string::npos ? last : last.substr(0, dot);
}

ObjectPool& ObjectPool::Instance() {
    if (_isRelease) Init();
    // Created once and kept through ReleaseAll(); the next call then only runs Init() again. The
    // constructor is private, so make_unique could not be used here.
    if (!_instance) _instance.reset(new ObjectPool());
    return *_instance;
}

bool ObjectPool::IsReleased() {
    return _isRelease;
}

void ObjectPool::Init() {
    // Registered on each set-up, so that a pool set up again after a release also has its teardown
    // step.
    GameMgr::SetTeardownStep(TeardownStep::ObjectPool, [] { ObjectPool::ReleaseAll(); });
    _pool.clear();
    engine::GameObject* world = engine::GameObject::Create("PrefabPool");
    world->transform()->SetPosition({10000, 10000, 10000});
    world->SetActive(false);
    engine::Object::DontDestroyOnLoad(world);
    _poolContainer = world;

    engine::GameObject* ui = engine::GameObject::CreateUi("UiPrefabPool");
    ui->SetActive(false);
    auto* rect = ui->EnsureRectTransform();
    rect->SetAnchoredPosition({10000, 10000});
    SizeToScreen(rect);
    engine::Object::DontDestroyOnLoad(ui);
    _uiPoolContainer = ui;
    _isRelease = false;
}

void ObjectPool::InitObjectPool() {
    if (_isRelease) Init();
}

// Writes `error` only on failure, with the same text whether the template did not load or no
// object came out of it.
engine::GameObject* ObjectPool::Instantiate(const std::string& prefabName, std::string* error) {
    auto asset = LoadTemplate(prefabName);
    engine::GameObject* object = asset ? engine::SceneData::Instantiate(asset) : nullptr;
    if (object == nullptr && error != nullptr)
        *error = "template '" + prefabName + "' cannot be loaded";
    return object;
}

engine::GameObject* ObjectPool::OutPool(const std::string& prefabName, std::string* error) {
    auto it = _pool.find(prefabName);
    if (it != _pool.end() && !it->second.empty()) {
        // The reference gives null once its object was destroyed. Such an entry is dropped and a
        // new object made, without looking further down: with A below a destroyed B, this call
        // creates an object and the next one returns A.
        engine::GameObject* top = it->second.back().get();
        it->second.pop_back();
        if (top != nullptr) return top;
    }
    return Instantiate(prefabName, error);
}

std::any ObjectPool::OutPool(const std::string& prefabName, const std::string& luaFile,
                             const std::any& initParam, std::string* error) {
    engine::GameObject* object = OutPool(prefabName, error);
    if (object == nullptr || luaFile.empty()) return {};
    return Bind(*object, luaFile, initParam);
}

// Looks through every stack, since the object may have been pooled under another template name.
// The cost grows with the number of pooled objects.
bool ObjectPool::Forget(const engine::GameObject* obj) {
    bool found = false;
    for (auto& [name, stack] : _pool) {
        for (auto it = stack.begin(); it != stack.end();) {
            if (it->get() == obj) {
                it = stack.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
    }
    return found;
}

engine::GameObject* ObjectPool::Group(const std::string& prefabName, bool isUiObject) {
    engine::GameObject* container = (isUiObject ? _uiPoolContainer : _poolContainer).get();
    if (container == nullptr) {
        Init();
        container = (isUiObject ? _uiPoolContainer : _poolContainer).get();
    }
    // Templates with the same file name in different folders share a group object, but not a
    // stack: "a/btn.prefab" and "b/btn.prefab" both sit under "btn" while _pool keeps them apart.
    const std::string group = GroupName(prefabName);
    engine::Transform* parent = container->transform();
    for (int i = 0; i < parent->childCount(); ++i) {
        engine::Transform* child = parent->GetChild(i);
        if (child->gameObject()->name() == group) return child->gameObject();
    }
    engine::GameObject* made =
        isUiObject ? engine::GameObject::CreateUi(group) : engine::GameObject::Create(group);
    if (isUiObject) SizeToScreen(made->EnsureRectTransform());
    made->transform()->SetParent(parent, false);
    return made;
}

void ObjectPool::EnterPool(const std::string& prefabName, engine::GameObject* obj,
                           bool isUiObject) {
    if (obj == nullptr || !obj->alive()) {
        _l::w("EnterPool {0}: the object is gone, nothing entered", prefabName);
        return;
    }
    // Must come before the push: an object on two stacks, or twice on one, would be handed to two
    // callers.
    if (Forget(obj))
        _l::w("EnterPool {0}: {1} was already pooled, moved to this stack", prefabName,
              obj->name());
    _pool[prefabName].emplace_back(obj);
    engine::GameObject* group = Group(prefabName, isUiObject);
    // The object itself is not deactivated; it is hidden because its new parent chain is inactive.
    // The position is set after the move, since it is relative to the group.
    obj->transform()->SetParent(group->transform(), false);
    obj->transform()->SetLocalPosition({0, 0, 0});
}

void ObjectPool::PreCreate(const std::string& prefabName, const std::string& luaFile,
                           const std::any& initParam, int count, bool isUiObject) {
    if (count <= 0) return;
    const int pooled = PooledCount(prefabName);
    if (pooled >= count) return;
    // `count` is a target, not an amount to add: with 2 pooled and a count of 5, three objects are
    // made. If a load fails midway, the objects entered so far stay pooled.
    for (int i = pooled; i < count; ++i) {
        auto asset = LoadTemplate(prefabName);
        if (!asset) {
            _l::w("预制体路径{0}加载为空", prefabName);
            return;
        }
        engine::GameObject* object = engine::SceneData::Instantiate(asset);
        if (object == nullptr) {
            _l::w("预制体路径{0}加载为空", prefabName);
            return;
        }
        // Bound before the object goes below the inactive container. The script table is not kept
        // here; Evn() can fetch it from the object later.
        if (!luaFile.empty()) Bind(*object, luaFile, initParam);
        EnterPool(prefabName, object, isUiObject);
    }
}

std::any ObjectPool::PreCreatView(const std::string& prefabName, const std::string& luaFile,
                                  const std::any& initParam) {
    auto it = _pool.find(prefabName);
    if (it != _pool.end() && !it->second.empty()) {
        _l::l("已存在页面，跳过预创建。{0}", prefabName);
        // The page stays on its stack, and luaFile and initParam are not applied to it; the caller
        // gets the table of the script it already has.
        engine::GameObject* top = it->second.back().get();
        return top ? Evn(*top) : std::any();
    }
    auto asset = LoadTemplate(prefabName);
    if (!asset) {
        _l::e("预制体路径{0}加载为空", prefabName);
        return {};
    }
    // A page without a script is refused before anything is created, because the result of this
    // method is the script's table.
    if (luaFile.empty()) {
        _l::e("预创建{0}界面需要传入lua脚本参数", prefabName);
        return {};
    }
    engine::GameObject* object = engine::SceneData::Instantiate(asset);
    if (object == nullptr) {
        _l::e("预制体路径{0}加载为空", prefabName);
        return {};
    }
    std::any table = Bind(*object, luaFile, initParam);
    EnterPool(prefabName, object, true);
    return table;
}

void ObjectPool::ReleaseAll() {
    // Destroys only what is on the stacks; objects handed out by OutPool() and moved elsewhere by
    // their callers are not touched. Entries whose object is already gone are just popped.
    for (auto& [name, stack] : _pool) {
        while (!stack.empty()) {
            if (engine::GameObject* object = stack.back().get()) engine::Object::Destroy(object);
            stack.pop_back();
        }
    }
    _pool.clear();
    if (auto* c = _poolContainer.get()) engine::Object::Destroy(c);
    if (auto* c = _uiPoolContainer.get()) engine::Object::Destroy(c);
    _poolContainer = nullptr;
    _uiPoolContainer = nullptr;
    // Makes the next Instance() or InitObjectPool() build new containers.
    _isRelease = true;
}

// Counts entries, so one whose object was destroyed meanwhile still counts while it is on the
// stack.
int ObjectPool::PooledCount(const std::string& prefabName) const {
    auto it = _pool.find(prefabName);
    return it == _pool.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace host
