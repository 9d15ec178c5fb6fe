#pragma once
// LuaMgr: owns the one Lua state of the application.
//
// Init creates the state with the host classes registered, installs the module loader
// (luaLoader), finds or creates the proxy object "LuaSvrProxy" that drives the frame tick, runs
// the main module and the script function "appInit". From then on `tick` runs every frame
// through the proxy: the state's housekeeping (LuaState::Tick: releases references dropped on
// other threads, then a full garbage collection) once more than 2.0 game seconds have passed
// since the last one, then the frame hook (the notification center's delivery of network
// events). Host events reach the scripts as one table each through Call2Lua and the script
// function "CSCallLuaFun"; the resources' events ("abDownloadError", "LoadResError") are routed
// there from Init on.
//
// Teardown: DisposeLua stops the events and destroys the proxy at the end of the frame; the
// proxy's destruction runs Dispose, which disposes the application manager, runs the
// housekeeping once more, closes the state (only after DisposeLua) and forgets the manager, so
// that the next Instance() starts afresh. When the proxy goes without DisposeLua (application
// end) the state is kept open until the next Init creates a new one, so that scripts still
// bound to dying objects keep working.
//
// Failures are reported, not raised: a failure inside Init is written to the single-file log
// (SingleLogMgr) and leaves in place what was set up before it. Calls into Lua are protected;
// their errors go to the state's error reporter (the engine log) with a traceback.
//
// NOT thread safe: main thread only (the Lua state is not thread safe). IS_LUA_DISPOSE may be
// read from any thread.

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lua/LuaEventValue.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaValue.h"
#include "engine/scene/Ref.h"

namespace engine {
class GameObject;
}

namespace host {

class LuaSvrGameObject;

class LuaMgr {
public:
    static constexpr float GCInterval = 2.0f;
    static constexpr const char* kProxyName = "LuaSvrProxy";

    // True while no usable state exists: from the start of the process until Init, and again
    // from Dispose on.
    static inline std::atomic<bool> IS_LUA_DISPOSE{true};

    // The manager, created on first use; after Dispose the next call creates a fresh one.
    static LuaMgr& Instance();
    // Whether a manager exists now (does not create one).
    static bool HasInstance();

    // Runs after the host classes are registered in a new state and before the main module
    // runs (tests and the script test runner add their own globals here). Empty: nothing.
    static void SetStateSetup(std::function<void(engine::LuaState&)> setup);
    // The per-frame work that follows the housekeeping in `tick` (the notification center's
    // delivery of network events). Empty: nothing.
    static void SetFrameHook(std::function<void()> hook);

    // Creates the state, the proxy, runs the main module and "appInit" (see above).
    void Init();
    // Runs `require "main"` (chunk name "chunk") and fetches "CSCallLuaFun". False, with the
    // error in `error` when given, when the main module fails.
    bool loadMain(std::string* error = nullptr);

    // The global Lua function `funName`, to be called with one string (getGlobalFun) or one
    // table (getGlobalTableFun). Not Valid() when no state exists or the global is no function.
    engine::LuaFunction getGlobalFun(const std::string& funName);
    engine::LuaFunction getGlobalTableFun(const std::string& funName);

    // Sets data["funName"] = funName and calls "CSCallLuaFun" with the table. Dropped silently
    // when the scripts defined no such function, after DisposeLua, or for an invalid table.
    void Call2Lua(const std::string& funName, const engine::LuaTable& data);
    // The same with a fresh table holding the given fields; the table is built on the Lua
    // stack, so an event costs no registry reference (nothing without a state or handler).
    // The values are borrowed for the call (LuaEventValue): a text field is not copied.
    using Field = std::pair<const char*, engine::LuaEventValue>;  // key: a text literal
    void Call2Lua(const std::string& funName, std::initializer_list<Field> fields);
    // The same for an event named by a text literal (no std::string built per event).
    void Call2Lua(const char* funName, std::initializer_list<Field> fields);
    void Call2Lua(const std::string& funName,
                  const std::vector<std::pair<std::string, std::string>>& fields);

    // The module loader: the bytes of the chunk for a module name (dotted, as given to
    // `require`, or the script name of a bound script), or nothing.
    //   FileSystem mode: a/b/c.lua through the search paths and the file utilities' script
    //   cache; a missing file logs "加载lua文件错误，文件不存在:" + name and gives an empty
    //   chunk. A name containing "ConfigEntity" with ConfigType "Server" comes from bundle
    //   loading instead.
    //   Other modes: the bytes bundle loading holds for exactly this name, or nothing.
    std::optional<std::string> luaLoader(const std::string& name);

    // Per-frame work (see above); nothing while IS_LUA_DISPOSE.
    void tick();
    // The proxy's destruction: runs Dispose.
    void onLuaDestory();
    // Begins tearing down: no more events reach the scripts, the state will be closed, and the
    // proxy object is destroyed (at the end of the frame).
    void DisposeLua();
    // Finishes tearing down (see above). The manager is gone afterwards: do not use `this`.
    void Dispose();

    // The state, or nullptr before Init (and after its disposal).
    engine::LuaState* Env() const { return luaenv.get(); }
    // The proxy object, or nullptr when there is none (or it is gone).
    engine::GameObject* getObj() const;
    // Game-clock time of the last housekeeping tick.
    double LastGCTime() const { return lastGCTime; }

    LuaMgr(const LuaMgr&) = delete;
    LuaMgr& operator=(const LuaMgr&) = delete;
    ~LuaMgr();

private:
    LuaMgr() = default;
    void InitSteps();
    template <typename Name, typename Fields>
    void CallWithFields(const Name& funName, const Fields& fields);
    void AttachProxy();

    std::unique_ptr<engine::LuaState> luaenv;
    double lastGCTime = 0;
    engine::Ref<engine::GameObject> go;
    engine::Ref<LuaSvrGameObject> lgo;
    bool needDisposeEnv = false;
    engine::LuaFunction csharpCallLuaHandle;
};

}  // namespace host
