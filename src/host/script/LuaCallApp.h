#pragma once
// The application operations of the LuaCall script API: application control (RestartApp,
// ExitApp, Logout), scene changes (Trun2NextScene, SetLoadingProgress, SyncLoadingScene,
// SetCurrentScene), UnloadBundle in both forms, the version and platform queries (GetVersionStr,
// GetBuildTime, GetRunMode, GetPlatform, AppNetLevel), the scheduler (SchedulerCreate,
// SchedulerStop, SchedulerStopAll), logging (Log, Warning, Error) and the engine settings
// (SetQualityLevel, setMultiTouchEnabled).
//
// The scene changes need the host's scene components, which sit above this library: they are
// reached through SceneFlowHooks, which the scene library installs (SceneFlow::Register). An
// empty hook logs an error and does nothing, except exitApp, whose default quits (log
// "Application.Quit();", log out on the notification center, GameMgr::Dispose, App::Quit).
//
// Main thread (called from Lua).

#include <functional>
#include <string>
#include <vector>

namespace engine {
class LuaClass;
}

namespace host {

class LuaCallApp {
public:
    struct SceneFlowHooks {
        std::function<void(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::vector<std::string>&)>
            trun2NextScene;
        std::function<void(int)> setLoadingProgress;
        std::function<void()> logout;
        std::function<void()> restartApp;
        std::function<void()> exitApp;
    };
    static void SetSceneFlow(SceneFlowHooks hooks);

    static void RestartApp();
    static void ExitApp();
    static void Logout();
    // UnloadBundle without arguments: disposes the resource download manager, then bundle
    // loading (every bundle released).
    static void UnloadAll();
    // The default of ExitApp (see above).
    static void QuitApplication();

    // "Ver:{0}-{2}.{3}.{4} Build:{1}{5}": version name, build time, resource, database and
    // configuration versions, and " (" + entrance + ")" unless the entrance is "Deploy".
    static std::string GetVersionStr();
    // "0" for an empty build stamp, else its 8 characters from index 4 (MMddHHmm).
    static std::string GetBuildTime();
    // A build stamp as GetBuildTime gives it (exposed for the version request and tests).
    static std::string BuildTimeOf(const std::string& ticks);

    static void Bind(engine::LuaClass& luaCall);
};

}  // namespace host
