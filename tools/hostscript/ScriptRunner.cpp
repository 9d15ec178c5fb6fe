#include "ScriptRunner.h"

#include <stdlib.h>
#include <lua5.3/lua.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "engine/app/App.h"
#include "engine/asset/LooseAssetResolver.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "host/core/GameMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaMgr.h"
#include "host/util/API.h"
#include "host/util/CEnc.h"

namespace hostscript {
namespace {

namespace fs = std::filesystem;

// The component that hosts the application manager's frame routines during a run and, as the
// login scene does every frame, advances bundle loading (so LuaCall.LoadBundlesAsync and the
// asynchronous asset loads of a script complete while it runs step()).
class RoutineHost final : public engine::Component {
public:
    void Update() override { host::ResourceMgr::Instance().Update(); }
};

struct Context {
    float dt = 1.0f / 60.0f;
    bool stepping = false;
    bool packaged = false;  // a built project: its bundles load before each file
    Totals totals;
};

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string ReadWhole(const fs::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    if (ok) text << in.rdbuf();
    return text.str();
}

std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

Context* ContextOf(lua_State* L) {
    return static_cast<Context*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// step(n): n frames on the virtual clock.
int Step(lua_State* L) {
    Context* context = ContextOf(L);
    return engine::LuaBorder(L, [&]() -> int {
        const lua_Integer frames = lua_isnoneornil(L, 1) ? 1 : lua_tointeger(L, 1);
        if (frames < 0 || (!lua_isnoneornil(L, 1) && !lua_isinteger(L, 1))) {
            throw engine::LuaArgError("step: the frame count must be a whole number >= 0");
        }
        engine::App* app = engine::App::Current();
        if (app == nullptr) throw engine::LuaArgError("step: no application runs");
        if (context->stepping) {
            throw engine::LuaArgError("step: cannot advance frames from inside a frame");
        }
        context->stepping = true;
        const int ran = app->Step(static_cast<int>(frames), context->dt);
        context->stepping = false;
        lua_pushinteger(L, ran);
        return 1;
    });
}

// touch(phase, x, y): touch 0 at the screen point, applied at the next frame's input stage;
// phase is "began", "moved" or "ended".
int Touch(lua_State* L) {
    return engine::LuaBorder(L, [&]() -> int {
        if (lua_type(L, 1) != LUA_TSTRING || !lua_isnumber(L, 2) || !lua_isnumber(L, 3))
            throw engine::LuaArgError("touch: expected (phase, x, y)");
        const std::string phase = lua_tostring(L, 1);
        const engine::Vector2 at{static_cast<float>(lua_tonumber(L, 2)),
                                 static_cast<float>(lua_tonumber(L, 3))};
        engine::TouchPhase kind;
        if (phase == "began") {
            kind = engine::TouchPhase::Began;
        } else if (phase == "moved") {
            kind = engine::TouchPhase::Moved;
        } else if (phase == "ended") {
            kind = engine::TouchPhase::Ended;
        } else {
            throw engine::LuaArgError("touch: the phase must be \"began\", \"moved\" or \"ended\"");
        }
        engine::Input::InjectTouch(kind, at);
        return 0;
    });
}

// check(cond, msg): one assertion.
int Check(lua_State* L) {
    Context* context = ContextOf(L);
    return engine::LuaBorder(L, [&]() -> int {
        const bool ok = lua_toboolean(L, 1) != 0;
        if (ok) {
            ++context->totals.passed;
        } else {
            ++context->totals.failed;
            luaL_where(L, 1);
            std::string where = lua_tostring(L, -1);
            lua_pop(L, 1);
            while (!where.empty() && where.back() == ' ')
                where.pop_back();
            const char* msg = lua_tostring(L, 2);
            std::cout << "FAIL " << where << " " << (msg ? msg : "check failed") << std::endl;
        }
        lua_pushboolean(L, ok ? 1 : 0);
        return 1;
    });
}

void InstallGlobals(engine::LuaState& state, Context& context) {
    state.SetErrorReporter([&context](const std::string& message) {
        ++context.totals.failed;
        std::cout << "ERROR " << message << std::endl;
    });
    lua_State* L = state.L();
    lua_pushlightuserdata(L, &context);
    lua_pushcclosure(L, Step, 1);
    lua_setglobal(L, "step");
    lua_pushlightuserdata(L, &context);
    lua_pushcclosure(L, Check, 1);
    lua_setglobal(L, "check");
    lua_pushcfunction(L, Touch);
    lua_setglobal(L, "touch");
    // The main module may replace it; without one, Init still completes.
    state.DoString("function appInit() end", "=hostscript");
}

// A fresh folder for the writable data and the preference store, removed at the end.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "hostscript-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A built project (its packaged folder holds the package manifest) runs in the packaged-content
// mode: the manifest is read and every packaged bundle loads, as at start-up, so templates,
// sprites and scripts are found by name. False (with a line on standard output) when that fails.
bool LoadPackagedContent(Context& context, engine::App& app) {
    // The package manifest is enciphered with the deployment's key, as gamehost reads it.
    const auto key = host::API::GetKey();
    host::CEnc::SetKey(key ? &*key : nullptr);
    bool done = false, failed = false;
    host::GameMgr::Instance().StartRoutine(host::ResourceDownloadMgr::Instance().LoadCfg(
        [&done] { done = true; }, [&failed] { failed = true; }));
    // The manifest is read by the engine's web request on a worker: wait by wall time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && !failed && std::chrono::steady_clock::now() < until) {
        app.Step(1, context.dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done || failed) {
        std::cout << "ERROR the project's package manifest cannot be read" << std::endl;
        return false;
    }
    std::vector<std::string> names;
    for (const auto& record : host::ResourceDownloadMgr::Instance().packetConstResDatas().records())
        names.push_back(record.Name);
    bool loaded = names.empty();
    host::ResourceMgr::Instance().LoadBundlesAsync(names, {}, [&loaded] { loaded = true; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loaded && std::chrono::steady_clock::now() < end) {
        app.Step(1, context.dt);  // RoutineHost advances the loads
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!loaded) std::cout << "ERROR the project's bundles did not load" << std::endl;
    return loaded;
}

void RunFile(const Options& options, const std::string& file, Context& context, engine::App& app) {
    const fs::path script = fs::absolute(file);
    host::GameMgr& game = host::GameMgr::Instance();
    game.SearchPaths.clear();
    for (const std::string& dir : options.luaPaths)
        game.SearchPaths.push_back(WithSlash(fs::absolute(dir).lexically_normal().string()));
    game.SearchPaths.push_back(WithSlash(script.parent_path().lexically_normal().string()));
    game.InitSearchPath();

    const std::string logFile = host::SingleLogMgr::Instance().logFilePath();
    const std::uintmax_t logBefore = logFile.empty() ? 0 : FileSize(logFile);
    const int failedBefore = context.totals.failed;

    if (context.packaged && !LoadPackagedContent(context, app)) {
        ++context.totals.failed;
        return;
    }
    host::LuaMgr& mgr = host::LuaMgr::Instance();
    mgr.Init();
    // A failure of Init that was no Lua error (e.g. a state that could not be made) shows only
    // in the single-file log.
    const std::string logAfter = host::SingleLogMgr::Instance().logFilePath();
    if (context.totals.failed == failedBefore && !logAfter.empty() &&
        FileSize(logAfter) > (logAfter == logFile ? logBefore : 0)) {
        ++context.totals.failed;
        bool ok = false;
        std::cout << "ERROR LuaMgr.Init failed: " << ReadWhole(logAfter, ok) << std::endl;
    }

    if (engine::LuaState* env = mgr.Env()) {
        bool ok = false;
        const std::string chunk = ReadWhole(script, ok);
        if (!ok) {
            ++context.totals.failed;
            std::cout << "ERROR cannot read " << file << std::endl;
        } else {
            env->DoString(chunk, "@" + file);  // errors reach the reporter
        }
    }

    host::LuaMgr::Instance().DisposeLua();
    // The proxy goes at the end of this frame and takes the state with it.
    app.Step(1, context.dt);
    if (host::LuaMgr::HasInstance() && host::LuaMgr::Instance().Env() != nullptr) {
        // The proxy was not there to destroy (a script removed it): finish by hand.
        host::LuaMgr::Instance().Dispose();
    }
}

}  // namespace

Totals RunScripts(const Options& options) {
    Context context;
    context.dt = options.dt;

    Scratch scratch;
    const std::string root = scratch.path().string();
    // Without a project the scratch folder plays the project: its GameTag.txt (absent) is the
    // one the variant selection reads.
    std::string data = root + "/HostClient/Assets";
    if (!options.project.empty()) {
        data =
            (fs::absolute(options.project) / "HostClient" / "Assets").lexically_normal().string();
    }
    std::error_code ec;
    fs::create_directories(root + "/writable", ec);
    if (options.project.empty()) fs::create_directories(data, ec);
    engine::PlatformInfo::SetFolders(data, data + "/StreamingAssets", root + "/writable");
    engine::PlatformInfo::SetOpenURLRecordOnly(true);
    // A built project's content comes from its packaged bundles; a loose project's assets
    // (templates, sprites, textures, fonts, audio) by path, as in gamehost.
    context.packaged =
        !options.project.empty() &&
        fs::is_regular_file(
            fs::path(data) / "StreamingAssets" / host::ResManifest::kPackageManifest, ec);
    if (!options.project.empty() && !context.packaged) {
        std::string folder = data;
        if (!folder.ends_with('/')) folder += '/';
        engine::SceneData::SetAssetResolver(engine::MakeLooseAssetResolver(folder));
    }
    engine::Prefs::Open(root + "/prefs/prefs.db");

    {
        engine::App app;
        host::GameMgr::SetEntranceSource([] { return std::string(); });
        host::GameMgr& game = host::GameMgr::Instance();
        host::GameMgr::RunModeData().ResourceMode =
            context.packaged ? "StreamingAssetsSystem" : "FileSystem";
        host::RegisterScriptComponents();
        host::GameMgr::RunModeData().ConfigType = "Local";

        engine::GameObject* holder = engine::GameObject::Create("HostScriptRunner");
        engine::Object::DontDestroyOnLoad(holder);
        game.SceneRunner = holder->AddComponent<RoutineHost>();

        host::LuaMgr::SetStateSetup(
            [&context](engine::LuaState& state) { InstallGlobals(state, context); });
        for (const std::string& file : options.files)
            RunFile(options, file, context, app);
        host::LuaMgr::SetStateSetup({});
    }
    engine::Prefs::Close();

    std::cout << context.totals.passed << " passed, " << context.totals.failed << " failed"
              << std::endl;
    return context.totals;
}

}  // namespace hostscript
