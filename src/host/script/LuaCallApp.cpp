/*
 * Gives Lua scripts control of the application: Bind adds the functions here to the script class,
 * and they run a scene-flow hook or call a host singleton. The hooks sit in one static object that
 * SetSceneFlow replaces as a whole. Hook calls look it up at the moment the script calls, so Bind
 * may run before the hooks are installed. Quitting is the one hook operation with a built-in
 * default; the others only log an error while their hook is empty.
 */
#include "host/script/LuaCallApp.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "engine/app/App.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaValue.h"
#include "engine/platform/Screen.h"
#include "host/config/AppMgr.h"
#include "host/config/DynamicCfgCall.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "host/net/script/NotifyCenter.h"
#include "host/platform/PlatformUtil.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"

namespace host {
namespace {

// The static is built on first use, so SetSceneFlow works whatever order the program's static
// objects are set up in. The reference gives callers the current hooks, never a snapshot.
LuaCallApp::SceneFlowHooks& Hooks() {
    static LuaCallApp::SceneFlowHooks hooks;
    return hooks;
}

// Copies the hook before running it: a hook may replace the hooks while it runs.
template <typename F, typename... A>
void RunHook(const F& hook, const char* op, A&&... args) {
    // Calling an empty std::function would throw std::bad_function_call into the Lua call; the log
    // names the operation instead.
    if (!hook) {
        _l::e("LuaCall.{0}: the scene flow is not installed", op);
        return;
    }
    // Assigning to a std::function destroys the callable it held, together with its captures.
    // Without the copy, a hook that calls SetSceneFlow would go on running on destroyed captures.
    F copy = hook;
    copy(std::forward<A>(args)...);
}

}  // namespace

void LuaCallApp::SetSceneFlow(SceneFlowHooks hooks) {
    // Replaces the whole set: a member left empty in the argument removes the hook installed
    // before, so a caller must pass every hook it wants to keep.
    Hooks() = std::move(hooks);
}

void LuaCallApp::RestartApp() {
    RunHook(Hooks().restartApp, "RestartApp");
}

void LuaCallApp::Logout() {
    RunHook(Hooks().logout, "Logout");
}

// Does not go through RunHook because an empty hook is a normal case here and must still quit. The
// hook is copied before the call for the same reason as there.
void LuaCallApp::ExitApp() {
    if (Hooks().exitApp) {
        auto copy = Hooks().exitApp;
        copy();
    } else {
        QuitApplication();
    }
}

// Does not look at the hooks, so an exitApp hook can end by calling this without coming back to
// itself.
void LuaCallApp::QuitApplication() {
    _l::l("Application.Quit();");
    NotifyCenter::Instance()->Logout();
    GameMgr::Instance().Dispose();
    engine::App::Quit();
}

// A finished download goes on to load through ResourceMgr (see LoadBundlesAsync in
// LuaCallAssets.cpp), so the download side is disposed before the loader it feeds.
void LuaCallApp::UnloadAll() {
    ResourceDownloadMgr::Dispose();
    ResourceMgr::Dispose();
}

std::string LuaCallApp::BuildTimeOf(const std::string& ticks) {
    if (ticks.empty()) return "0";
    // The start index is capped at the length because substr throws when it lies past the end.
    // "ABCDEFGHIJKLMN" gives "EFGHIJKL", "ABCDEF" gives "EF", and "ABC" gives an empty text, not
    // "0".
    return ticks.substr(std::min<std::size_t>(4, ticks.size()), 8);
}

std::string LuaCallApp::GetBuildTime() {
    return BuildTimeOf(GameMgr::Instance().BuildTicks);
}

std::string LuaCallApp::GetVersionStr() {
    const std::string versionName = PlatformUtil::Instance().getVersionName();
    const auto cfg = DynamicCfgCall::GetDynamicCfg();
    const std::string entrance = GameMgr::RunModeData().Entrance;
    const std::string suffix = entrance == "Deploy" ? "" : " (" + entrance + ")";
    // The placeholders are numbered, so the argument order differs from the text order. Version
    // name 1.2, build time 0, versions 3, 4 and 5 and entrance Test give "Ver:1.2-3.4.5 Build:0
    // (Test)".
    return fmt::format("Ver:{0}-{2}.{3}.{4} Build:{1}{5}", versionName, GetBuildTime(), cfg.ResVer,
                       cfg.DbVer, cfg.CfgVer, suffix);
}

// A name registered more than once is a set of overloads told apart by the script's arguments, so
// a new form must differ from the others in argument count or types.
void LuaCallApp::Bind(engine::LuaClass& luaCall) {
    using Strings = std::vector<std::string>;
    luaCall.Static("RestartApp", &LuaCallApp::RestartApp)
        .Static("ExitApp", &LuaCallApp::ExitApp)
        .Static("Logout", &LuaCallApp::Logout)
        .Static("Trun2NextScene",
                [](const std::string& sceneName, const std::string& sceneAbName,
                   const std::string& loadingLayerAbName, const std::string& loadingTipMsg,
                   const Strings& unbundleName) {
                    RunHook(Hooks().trun2NextScene, "Trun2NextScene", sceneName, sceneAbName,
                            loadingLayerAbName, loadingTipMsg, unbundleName);
                })
        // Without the list of bundles to unload (nil or left out): nothing is unloaded.
        .Static("Trun2NextScene",
                [](const std::string& sceneName, const std::string& sceneAbName,
                   const std::string& loadingLayerAbName, const std::string& loadingTipMsg) {
                    RunHook(Hooks().trun2NextScene, "Trun2NextScene", sceneName, sceneAbName,
                            loadingLayerAbName, loadingTipMsg, Strings{});
                })
        .Static("SetLoadingProgress",
                [](int progress) {
                    RunHook(Hooks().setLoadingProgress, "SetLoadingProgress", progress);
                })
        .Static("SyncLoadingScene",
                [](const std::string& sceneName, const engine::LuaFunction& progress) {
                    _l::time("scene", "begin load");
                    std::function<void(float)> report;
                    // Without a valid Lua function `report` stays an empty std::function, so the
                    // load runs without progress reports.
                    if (progress.Valid()) report = progress.As<float>();
                    GameMgr::Instance().StartRoutine(
                        GameMgr::LoadScene(sceneName, std::move(report), {}), "SyncLoadingScene");
                })
        .Static("SetCurrentScene",
                [](const std::string& currentScene) {
                    GameMgr::Instance().CurrentUIScene = currentScene;
                })
        .Static("UnloadBundle",
                [](const Strings& abs) { ResourceMgr::Instance().UnloadBundle(abs); })
        .Static("UnloadBundle", &LuaCallApp::UnloadAll)
        .Static("GetVersionStr", &LuaCallApp::GetVersionStr)
        .Static("GetBuildTime", &LuaCallApp::GetBuildTime)
        .Static("GetRunMode", [] { return GameMgr::RunModeData().ResourceMode; })
        .Static("GetPlatform", [] { return GameMgr::Instance().Platform; })
        .Static("AppNetLevel", [] { return AppMgr::AppNetLevel(); })
        .Static("SchedulerCreate",
                [](const std::string& name, float startInterval, int runCount, float timeInterval,
                   const engine::LuaFunction& callback) {
                    SchedulerCallback call;
                    if (callback.Valid()) call = callback.As<>();
                    SchedulerMgr::Instance()->CreateScheduler(name, startInterval, runCount,
                                                              timeInterval, std::move(call));
                })
        .Static("SchedulerStop",
                [](const std::string& name) {
                    // Without a scheduler manager there is nothing to stop, and the call does
                    // nothing.
                    if (auto* mgr = SchedulerMgr::Instance()) mgr->Stop(name);
                })
        .Static("SchedulerStopAll",
                [] {
                    if (auto* mgr = SchedulerMgr::Instance()) mgr->StopAll();
                })
        // The texts are logged as they stand: no placeholders are expanded.
        .Static("Log", [](const engine::LuaValue& content) { _l::l(content.AsString()); })
        .Static("Log",
                [](const engine::LuaValue& tag, const engine::LuaValue& content) {
                    // With two arguments the first is the tag, so Log(a, b) does not log two
                    // values side by side. Both are taken as LuaValue, so a script can pass
                    // numbers or nil as well as text.
                    _l::ltag(tag.AsString(), content.AsString());
                })
        .Static("Warning", [](const engine::LuaValue& content) { _l::w(content.AsString()); })
        .Static("Error", [](const engine::LuaValue& content) { _l::e(content.AsString()); })
        .Static("SetQualityLevel",
                [](int level) {
                    _l::l("SetQualityLevel:" + std::to_string(level));
                    engine::QualitySettings::SetQualityLevel(level);
                })
        .Static("setMultiTouchEnabled",
                [](bool enabled) { engine::Input::SetMultiTouchEnabled(enabled); });
}

}  // namespace host
