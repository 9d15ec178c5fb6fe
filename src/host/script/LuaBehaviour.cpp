#include "host/script/LuaBehaviour.h"

#include <lua5.3/lua.hpp>

#include <algorithm>
#include <stdexcept>

#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/ShadowProjector.h"
#include "host/logging/_l.h"
#include "host/net/script/UpdateListener.h"
#include "host/script/LuaMgr.h"
#include "host/script/LuaSceneObject.h"

namespace host {
namespace {

// The method-call helper: t[name](t, ...), or the error the interface promises.
constexpr const char* kCallerChunk = R"lua(
local t, name, arg = ...
local f = t[name]
if f == nil then error("no such function " .. name, 0) end
return f(t, arg)
)lua";

const char kCallerKey = 0;
const char kNamesKey = 0;

// Pushes the method-call helper of the state, made once per state and kept in its registry;
// false (nothing pushed) when it cannot be compiled.
bool PushCaller(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallerKey);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kCallerChunk, std::char_traits<char>::length(kCallerChunk),
                        "=LuaScriptItf") != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kCallerKey);
    return true;
}

std::string ClassNameOf(const std::string& luaFileNamespace) {
    const auto dot = luaFileNamespace.rfind('.');
    return dot == std::string::npos ? luaFileNamespace : luaFileNamespace.substr(dot + 1);
}

// Compiled chunks of bound scripts, one per module name and state:
// registry[&kChunkCacheKey][name] = {text, main function}. A fresh bind runs the cached main
// function again when the loader hands out the same text, instead of compiling one copy of the
// script per bound object: every bind still gets its own closures (so its own class table), but
// they share one compiled prototype. Each run gets the bind's environment through a new _ENV
// upvalue joined into the main function (closures made by the run keep that one), and the
// main function is detached from it afterwards so the cache holds no environment alive.
// (Lua 5.3 hands out one closure again for a prototype whose closure has no upvalues at all: a
// function of the script that reads no global and no outer local is then the same function
// value on every bound object; it holds no state, so calls behave the same.)
const char kChunkCacheKey = 0;
const char kUpvalueMakerKey = 0;

// Names whose cached main function is running now (a chunk whose top-level code binds the same
// script again gets a copy of its own, so the running one keeps its environment).
std::vector<std::string>& RunningChunks() {
    static std::vector<std::string> names;
    return names;
}

[[noreturn]] void ThrowTop(lua_State* L, const char* what) {
    const char* msg = lua_tostring(L, -1);
    throw std::runtime_error(msg ? msg : what);
}

// [value] -> [closure]: a Lua closure whose only upvalue is a new one holding the value.
void PushFreshUpvalue(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kUpvalueMakerKey);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        constexpr const char* kMaker = "local v return function() return v end";
        if (luaL_loadbuffer(L, kMaker, std::char_traits<char>::length(kMaker), "=LuaBehaviour") !=
            LUA_OK)
            ThrowTop(L, "the upvalue maker does not compile");
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kUpvalueMakerKey);
    }
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) ThrowTop(L, "the upvalue maker failed");
    lua_insert(L, -2);
    lua_setupvalue(L, -2, 1);
}

// Makes the first upvalue (_ENV) of the main function at `fn` a new one holding the value on
// top of the stack (popped).
void JoinEnv(lua_State* L, int fn) {
    PushFreshUpvalue(L);
    lua_upvaluejoin(L, fn, 1, -1, 1);
    lua_pop(L, 1);
}

// Pushes the main function of `chunk`, compiled under `name` or taken from the cache; `cached`
// tells which. Throws the compiler's message.
void PushChunk(lua_State* L, const std::string& name, const std::string& chunk, bool& cached) {
    const auto& running = RunningChunks();
    cached = std::find(running.begin(), running.end(), name) == running.end();
    if (cached) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kChunkCacheKey);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &kChunkCacheKey);
        }
        const int cache = lua_gettop(L);
        lua_pushlstring(L, name.data(), name.size());
        if (lua_rawget(L, cache) == LUA_TTABLE) {
            std::size_t size = 0;
            lua_rawgeti(L, -1, 1);
            const char* text = lua_tolstring(L, -1, &size);
            const bool same = text != nullptr && size == chunk.size() &&
                              std::char_traits<char>::compare(text, chunk.data(), size) == 0;
            lua_pop(L, 1);
            if (same) {
                lua_rawgeti(L, -1, 2);
                lua_replace(L, cache);
                lua_settop(L, cache);
                return;
            }
        }
        lua_settop(L, cache - 1);
    }
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), name.c_str()) != LUA_OK)
        ThrowTop(L, ("cannot load " + name).c_str());
    if (!cached) return;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kChunkCacheKey);
    lua_pushlstring(L, name.data(), name.size());
    lua_createtable(L, 2, 0);
    lua_pushlstring(L, chunk.data(), chunk.size());
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, -4);
    lua_rawseti(L, -2, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// table[key] = the value on top of the stack (popped); raw, so no script code runs.
void RawSetTop(lua_State* L, int table, const std::string& key) {
    lua_pushlstring(L, key.data(), key.size());
    lua_insert(L, -2);
    lua_rawset(L, table);
}

}  // namespace

// --- LuaScriptItf -------------------------------------------------------------------------

LuaScriptItf::LuaScriptItf(engine::LuaTable table) : table_(std::move(table)) {
    lua_State* L = table_.Ref().MainThread();
    if (L == nullptr) return;
    engine::LuaStackGuard guard(L);
    // The state's name slots: registry[&kNamesKey] = {slot of "start", slot of "restart", ...}.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kNamesKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, static_cast<int>(names_.size()), 0);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            lua_pushstring(L, kSlotNames[i]);
            lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kNamesKey);
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        lua_rawgeti(L, -1, static_cast<lua_Integer>(i + 1));
        names_[i] = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

// The error text followed by a traceback.
static int CallTraceback(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr)
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    luaL_traceback(L, L, msg, 1);
    return 1;
}

engine::LuaCallResult LuaScriptItf::Invoke(Slot slot, const engine::LuaValue* arg) const {
    engine::LuaCallResult result;
    result.ok = Call(slot, arg, &result.error);
    return result;
}

// One protected call straight on the stack, with relative indices only: this runs for every
// bound object every frame, so nothing is allocated on the way.
bool LuaScriptItf::Call(Slot slot, const engine::LuaValue* arg, std::string* error) const {
    const int name = names_[static_cast<std::size_t>(slot)];
    lua_State* L = table_.Ref().PushOnMainThread();  // [t]
    if (L == nullptr) {                              // unbound, or the state is closed
        if (error) *error = "lua function is not valid";
        return false;
    }
    lua_pushcfunction(L, CallTraceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, name);
    lua_rawget(L, -3);  // [t, handler, t.name]
    int nargs = 1;
    if (lua_isfunction(L, -1)) {
        // The table's own function: called directly, f(t, arg).
        lua_pushvalue(L, -3);  // [t, handler, f, t]
    } else {
        // Inherited (through a metatable) or missing: the helper looks it up and reports.
        lua_pop(L, 1);
        if (!PushCaller(L)) {
            lua_pop(L, 2);
            if (error) *error = "the method-call helper does not compile";
            return false;
        }
        lua_pushvalue(L, -3);
        lua_rawgeti(L, LUA_REGISTRYINDEX, name);  // [t, handler, helper, t, name]
        nargs = 2;
    }
    if (arg != nullptr) {
        arg->Push(L);
        ++nargs;
    }
    // [t, handler, function, nargs arguments]: the handler lies nargs + 2 down. The table and
    // the handler are dropped afterwards.
    if (lua_pcall(L, nargs, 0, -(nargs + 2)) != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        std::string text = msg ? msg : "(error object is not a string)";
        lua_pop(L, 3);
        if (engine::LuaState* state = engine::LuaState::From(L)) state->ReportError(text);
        if (error) *error = std::move(text);
        return false;
    }
    lua_pop(L, 2);
    return true;
}

engine::LuaCallResult LuaScriptItf::start(const engine::LuaTable& initParam) const {
    const engine::LuaValue arg(initParam);
    return Invoke(Slot::start, &arg);
}
engine::LuaCallResult LuaScriptItf::restart(const engine::LuaTable& initParam) const {
    const engine::LuaValue arg(initParam);
    return Invoke(Slot::restart, &arg);
}
engine::LuaCallResult LuaScriptItf::update() const {
    return Invoke(Slot::update, nullptr);
}
engine::LuaCallResult LuaScriptItf::lateUpdate() const {
    return Invoke(Slot::lateUpdate, nullptr);
}
engine::LuaCallResult LuaScriptItf::ondestroy() const {
    return Invoke(Slot::ondestroy, nullptr);
}
engine::LuaCallResult LuaScriptItf::onAnimEvent(const std::string& param) const {
    const engine::LuaValue arg(param);
    return Invoke(Slot::onAnimEvent, &arg);
}

// --- LuaBehaviour -------------------------------------------------------------------------

LuaBehaviour::LuaBehaviour(const LuaBehaviour& other)
    : engine::Component(other), injections(other.injections) {}

void LuaBehaviour::Register() {
    engine::ComponentRegistry::Register<LuaBehaviour>("LuaBehaviour")
        .Field("injections", &LuaBehaviour::injections);
}

void RegisterScriptComponents() {
    if (engine::ComponentRegistry::Find("LuaBehaviour") == nullptr) LuaBehaviour::Register();
    if (engine::ComponentRegistry::Find("UpdateListener") == nullptr)
        engine::ComponentRegistry::Register<UpdateListener>("UpdateListener");
    if (engine::ComponentRegistry::Find("ShadowProjector") == nullptr)
        engine::ComponentRegistry::Register<engine::ShadowProjector>("ShadowProjector");
}

bool LuaBehaviour::CanCall() const {
    return !LuaMgr::IS_LUA_DISPOSE && luaScriptItf.Valid();
}

void LuaBehaviour::BindScript(const std::string& luaFileNamespace,
                              const engine::LuaTable& initParam) {
    try {
        if (LuaMgr::IS_LUA_DISPOSE || !LuaMgr::HasInstance() ||
            LuaMgr::Instance().Env() == nullptr) {
            _l::e("lua 虚拟机已关闭");
            return;
        }
        if (!bindedLuaFile.empty() && bindedLuaFile != luaFileNamespace)
            _l::w("重新绑定脚本时，脚本发生变更：{0} ==> {1}", bindedLuaFile, luaFileNamespace);
        isOpenUpdate = initParam.Has("openUpdate") && initParam.GetBool("openUpdate");
        const std::string cls = ClassNameOf(luaFileNamespace);
        // An environment of a closed state cannot be restarted: bind it afresh.
        const bool fresh = cls.empty() || cls != classname || !scriptEnv.Valid();
        if (fresh && held_) Retire();
        classname = cls;
        bindedLuaFile = luaFileNamespace;
        if (!fresh) {
            if (luaScriptItf.Valid()) {
                const auto r = luaScriptItf.restart(initParam);
                if (!r.ok) throw std::runtime_error(r.error);
            }
            return;
        }
        FreshBind(luaFileNamespace, initParam);
    } catch (const std::exception& e) {
        _l::e(
            "====================== BindScript ERROR ====================== \n\n "
            "luaFileName:        {0} \n\n{1}",
            luaFileNamespace, e.what());
    }
}

void LuaBehaviour::FreshBind(const std::string& luaFileNamespace,
                             const engine::LuaTable& initParam) {
    LuaMgr& mgr = LuaMgr::Instance();
    engine::LuaState* state = mgr.Env();
    lua_State* L = state->L();
    luaEnv = state;
    {
        engine::LuaStackGuard guard(L);
        lua_newtable(L);
        const int env = lua_gettop(L);
        lua_createtable(L, 0, 1);
        lua_pushglobaltable(L);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, env);
        scriptEnv = engine::LuaTable(engine::LuaRef::FromStack(L, env));
        held_ = true;

        const std::optional<std::string> chunk = mgr.luaLoader(luaFileNamespace);
        if (!chunk) throw std::runtime_error("module '" + luaFileNamespace + "' not found");
        bool cached = false;
        PushChunk(L, luaFileNamespace, *chunk, cached);
        const int fn = lua_gettop(L);
        lua_pushvalue(L, env);
        if (cached) {
            JoinEnv(L, fn);
            RunningChunks().push_back(luaFileNamespace);
        } else {
            lua_setupvalue(L, fn, 1);  // a main chunk's one upvalue is _ENV
        }
        lua_pushvalue(L, fn);
        const auto run = state->ProtectedCall(L, 0);
        if (cached) {
            RunningChunks().pop_back();
            lua_pushnil(L);
            JoinEnv(L, fn);
        }
        if (!run.ok) throw std::runtime_error(run.error);
    }

    engine::LuaTable cls = scriptEnv.GetTable(classname);
    if (!cls.Valid()) return;  // no class table: nothing to set, nothing to call
    {
        engine::LuaStackGuard guard(L);
        cls.Ref().Push(L);
        const int t = lua_gettop(L);
        PushComponent(L, transform());
        RawSetTop(L, t, "transform");
        lua_pushlstring(L, classname.data(), classname.size());
        RawSetTop(L, t, "classname");
        PushSceneObject(L, gameObject());
        RawSetTop(L, t, "gameObject");
        Inject(L, t);
    }
    luaScriptItf = LuaScriptItf(cls);
    const auto r = luaScriptItf.start(initParam);
    if (!r.ok) throw std::runtime_error(r.error);
}

void LuaBehaviour::Inject(lua_State* L, int cls) {
    for (std::size_t i = 0; i < injections.size(); ++i) {
        const Injection& entry = injections[i];
        engine::GameObject* object = entry.value.get();
        if (object == nullptr) {
            _l::e(
                "gameObject[{0}] classname[{1}] injection[{2}] null value exists,need remove "
                "this item.",
                name(), classname, i + 1);
            continue;
        }
        engine::Component* component = nullptr;
        if (!entry.component.empty() && entry.component != "GameObject")
            component = object->GetComponent(entry.component);
        if (component != nullptr) {
            PushComponent(L, component);
        } else {
            PushSceneObject(L, object);
        }
        RawSetTop(L, cls, object->name());
    }
}

engine::LuaValue LuaBehaviour::Evn() const {
    if (!scriptEnv.Valid() || classname.empty()) return {};
    return scriptEnv.Get(classname);
}

void LuaBehaviour::onAnimEvent(const std::string& param) {
    if (CanCall()) luaScriptItf.onAnimEvent(param);
}

// The frame calls test only the dispose flag here: the call itself does nothing for an
// unbound interface or a closed state (one look at the reference instead of two per frame).
void LuaBehaviour::Update() {
    if (isOpenUpdate && !LuaMgr::IS_LUA_DISPOSE)
        luaScriptItf.Call(LuaScriptItf::Slot::update, nullptr, nullptr);
}

void LuaBehaviour::LateUpdate() {
    if (isOpenUpdate && !LuaMgr::IS_LUA_DISPOSE)
        luaScriptItf.Call(LuaScriptItf::Slot::lateUpdate, nullptr, nullptr);
}

void LuaBehaviour::OnDestroy() {
    Retire();
}

void LuaBehaviour::Retire() {
    if (CanCall()) luaScriptItf.ondestroy();
    if (held_) _l::l("destroy in " + classname);
    luaScriptItf = {};
    scriptEnv = {};
    injections.clear();
    held_ = false;
}

}  // namespace host
