#include "host/script/LuaMgr.h"

#include <algorithm>
#include <exception>
#include <type_traits>

#include <lua5.3/lua.hpp>

#include "engine/app/Time.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaValue.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptEventHook.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSvrGameObject.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

std::unique_ptr<LuaMgr>& Slot() {
    static std::unique_ptr<LuaMgr> instance;
    return instance;
}

// A state that lost its manager without DisposeLua (application end): kept open so that
// scripts still held by dying objects keep working, closed when the next Init makes a new one.
std::unique_ptr<engine::LuaState>& Orphan() {
    static std::unique_ptr<engine::LuaState> orphan;
    return orphan;
}

std::function<void(engine::LuaState&)>& StateSetup() {
    static std::function<void(engine::LuaState&)> setup;
    return setup;
}

std::function<void()>& FrameHook() {
    static std::function<void()> hook;
    return hook;
}

// Thrown inside Init's guard for a failure that comes back as a result (a Lua error).
struct InitFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Message handler of the event calls: the error text followed by a traceback.
int EventTraceback(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr)
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    luaL_traceback(L, L, msg, 1);
    return 1;
}

std::optional<std::string> FromBundle(const std::string& name) {
    ResourceMgr::Script script = ResourceMgr::Instance().LoadScript(name);
    if (!script) return std::nullopt;
    return *script;
}

}  // namespace

LuaMgr& LuaMgr::Instance() {
    auto& slot = Slot();
    if (!slot) slot.reset(new LuaMgr());
    return *slot;
}

bool LuaMgr::HasInstance() {
    return Slot() != nullptr;
}

void LuaMgr::SetStateSetup(std::function<void(engine::LuaState&)> setup) {
    StateSetup() = std::move(setup);
}

void LuaMgr::SetFrameHook(std::function<void()> hook) {
    FrameHook() = std::move(hook);
}

LuaMgr::~LuaMgr() = default;

void LuaMgr::Init() {
    try {
        InitSteps();
    } catch (const std::exception& ex) {
        SingleLogMgr::Instance().WriteLog(ex);
    } catch (...) {
        SingleLogMgr::Instance().WriteLog("LuaMgr.Init failed with an unknown error");
    }
}

void LuaMgr::InitSteps() {
    IS_LUA_DISPOSE = false;
    needDisposeEnv = false;

    Orphan().reset();
    luaenv = std::make_unique<engine::LuaState>();
    if (!luaenv->IsOpen()) throw InitFailure("the Lua state could not be created");
    RegisterHostClasses(*luaenv);
    if (const auto& setup = StateSetup()) setup(*luaenv);
    luaenv->AddSearcher([](const std::string& name) -> std::optional<std::string> {
        // The loader belongs to whichever manager is current when the module is required.
        if (!HasInstance()) return std::nullopt;
        return Instance().luaLoader(name);
    });
    // Host events of the resources subsystem reach the scripts from now on.
    ScriptEventHook::Set([](const std::string& funName, const ScriptEventHook::Fields& fields) {
        if (HasInstance()) Instance().Call2Lua(funName, fields);
    });

    AttachProxy();

    std::string error;
    if (!loadMain(&error)) throw InitFailure(error);

    _l::w(
        "\n===================================== app init begin "
        "======================================");
    engine::LuaFunction appInit = luaenv->GetGlobalFunction("appInit");
    if (!appInit.Valid()) throw InitFailure("the script function appInit is not defined");
    engine::LuaCallResult result = appInit.Call(std::string());
    if (!result.ok) throw InitFailure(result.error);
    _l::w(
        "====================================== app init end "
        "======================================\n");
}

void LuaMgr::AttachProxy() {
    if (engine::GameObject* existing = engine::GameObject::Find(kProxyName)) {
        // Reused as it is: its component (if any) already drives the current manager.
        go = existing;
        return;
    }
    engine::GameObject* proxy = engine::GameObject::Create(kProxyName);
    engine::Object::DontDestroyOnLoad(proxy);
    auto* component = proxy->AddComponent<LuaSvrGameObject>();
    // The hooks reach the manager that is current when they run, never a disposed one.
    component->onUpdate = [] {
        if (HasInstance()) Instance().tick();
    };
    component->onDestroy = [] {
        if (HasInstance()) Instance().onLuaDestory();
    };
    go = proxy;
    lgo = component;
}

bool LuaMgr::loadMain(std::string* error) {
    if (!luaenv || !luaenv->IsOpen()) {
        if (error) *error = "no Lua state";
        return false;
    }
    engine::LuaRunResult result = luaenv->DoString("require \"main\"", "chunk");
    if (!result.ok) {
        if (error) *error = result.error;
        return false;
    }
    csharpCallLuaHandle = luaenv->GetGlobalFunction("CSCallLuaFun");
    return true;
}

engine::LuaFunction LuaMgr::getGlobalFun(const std::string& funName) {
    if (!luaenv || !luaenv->IsOpen()) return {};
    return luaenv->GetGlobalFunction(funName);
}

engine::LuaFunction LuaMgr::getGlobalTableFun(const std::string& funName) {
    return getGlobalFun(funName);
}

void LuaMgr::Call2Lua(const std::string& funName, const engine::LuaTable& data) {
    if (!data.Valid()) return;
    data.Set("funName", funName);
    if (!csharpCallLuaHandle.Valid()) return;
    csharpCallLuaHandle.Call(data);
}

namespace {

void PushFieldValue(lua_State* L, const engine::LuaEventValue& value) {
    value.Push(L);
}

void PushFieldValue(lua_State* L, const std::string& value) {
    engine::PushText(L, value);
}

}  // namespace

template <typename Name, typename Fields>
[[gnu::always_inline]] inline void LuaMgr::CallWithFields(const Name& funName,
                                                          const Fields& fields) {
    if (!luaenv || !luaenv->IsOpen()) return;
    lua_State* L = luaenv->L();
    engine::LuaStackGuard guard(L);
    // Room for the traceback, the handler, the table and a key and value (lua_setfield pushes
    // its key too). Every frame a C caller runs in starts with LUA_MINSTACK free slots, so with
    // few values on the stack the library call that checks it is not needed.
    constexpr int kSlots = 8;
    if (guard.Top() > LUA_MINSTACK - kSlots && !lua_checkstack(L, kSlots)) return;
    // Every host event goes through here: the table is built on the stack (no registry
    // reference) and the call is protected with a traceback, as LuaState::ProtectedCall does.
    lua_pushcfunction(L, EventTraceback);
    // Nothing more (the guard drops the traceback) when the handler is not held in this state.
    if (!csharpCallLuaHandle.Ref().PushIfMainThread(L)) return;
    lua_createtable(L, 0, static_cast<int>(fields.size()) + 1);
    // A fresh table has no metatable, so lua_setfield stores raw; one library call per field
    // where a pushed key and lua_rawset would be two.
    for (const auto& [key, value] : fields) {
        if constexpr (std::is_same_v<std::decay_t<decltype(key)>, const char*>) {
            PushFieldValue(L, value);
            lua_setfield(L, -2, key);
        } else {
            engine::PushText(L, key);
            PushFieldValue(L, value);
            lua_rawset(L, -3);
        }
    }
    if constexpr (std::is_same_v<Name, const char*>) {
        lua_pushstring(L, funName);  // a literal: found by its address in Lua's string cache
    } else {
        engine::PushText(L, funName);
    }
    lua_setfield(L, -2, "funName");
    if (lua_pcall(L, 1, 0, -3) != LUA_OK) {  // below the handler and its table
        const char* msg = lua_tostring(L, -1);
        luaenv->ReportError(msg ? msg : "(error object is not a string)");
    }
}

void LuaMgr::Call2Lua(const std::string& funName, std::initializer_list<Field> fields) {
    CallWithFields(funName, fields);
}

void LuaMgr::Call2Lua(const char* funName, std::initializer_list<Field> fields) {
    CallWithFields(funName ? funName : "", fields);
}

void LuaMgr::Call2Lua(const std::string& funName,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
    CallWithFields(funName, fields);
}

std::optional<std::string> LuaMgr::luaLoader(const std::string& name) {
    const RunModeData& runMode = GameMgr::RunModeData();
    if (runMode.ResourceMode != "FileSystem") return FromBundle(name);

    // Configuration entities come from the server configuration that bundle loading holds,
    // whether or not a loose file of that name exists.
    if (name.find("ConfigEntity") != std::string::npos && runMode.ConfigType == "Server") {
        return FromBundle(name);
    }

    std::string fileName = name;
    std::replace(fileName.begin(), fileName.end(), '.', '/');
    fileName += ".lua";
    FileUtils& files = FileUtils::Instance();
    bool exists = false;
    const std::string fullPath = files.GetLuaFullPath(fileName, exists);
    if (!exists) {
        _l::e("加载lua文件错误，文件不存在:" + name);
        return std::string();
    }
    std::shared_ptr<const FileUtils::Bytes> bytes = files.GetCacheLuaFile(name, fullPath);
    if (!bytes) {
        // Found but unreadable (or not unpackable): the error surfaces as require's own.
        _l::e("加载lua文件错误，文件无法读取:" + name);
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

void LuaMgr::tick() {
    if (IS_LUA_DISPOSE) return;
    const double now = engine::Time::timeAsDouble();
    if (now - lastGCTime > GCInterval) {
        if (luaenv) luaenv->Tick();
        lastGCTime = now;
    }
    if (const auto& hook = FrameHook()) hook();
}

void LuaMgr::onLuaDestory() {
    Dispose();
}

void LuaMgr::DisposeLua() {
    csharpCallLuaHandle = {};
    needDisposeEnv = true;
    if (engine::GameObject* proxy = go.get()) engine::Object::Destroy(proxy);
}

void LuaMgr::Dispose() {
    _l::l("destroy in luaMgr");
    IS_LUA_DISPOSE = true;
    try {
        GameMgr::Instance().Dispose();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
    if (luaenv) luaenv->Tick();
    if (needDisposeEnv) {
        try {
            if (luaenv) luaenv->Close();
        } catch (const std::exception& ex) {
            _l::e("dispose lua env failed:{0}", ex.what());
        } catch (...) {
            _l::e("dispose lua env failed");
        }
        luaenv.reset();
    } else if (luaenv) {
        Orphan() = std::move(luaenv);
    }
    // Last: this destroys the manager.
    std::unique_ptr<LuaMgr> self = std::move(Slot());
}

engine::GameObject* LuaMgr::getObj() const {
    return go.get();
}

}  // namespace host
