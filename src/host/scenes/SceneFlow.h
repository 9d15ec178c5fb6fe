#pragma once
// SceneFlow: the scene changes and application control that the scripts request through
// LuaCall (Trun2NextScene, Logout, RestartApp, ExitApp), and the registration of the host's
// scene components.
//
// The changes return at once: they run as frame routines of GameMgr's scene runner (waiting for
// the end of the frame, then loading the transit scene with its activation held back and
// allowed at 0.9). Without a scene runner they log an error and change nothing.
//
// NOT thread safe: main thread only.

#include <string>
#include <vector>

#include "engine/routine/Routine.h"

namespace host {

class SceneFlow {
public:
    // Registers the component types UpgradeScene, StartScene, LoadingScene, LoadingLayer,
    // ReloadingScene (and the upgrade layers), and points LuaCall's scene operations and the
    // upgrade manager's restart/quit at the functions below. Idempotent.
    static void Register();
    // Points the log monitor sender at the host: the desktop check and default address (the
    // settings' [monitor] desktop_default), debug paths applied on the main thread, the traffic
    // reporter, and the teardown steps of the sender and the flow collector. Part of Register.
    static void InstallLogMonitorHooks();
    // Registers the download progress screen, points the resource download manager's screen
    // hooks at it, its retry at RestartApp and its reports at the upgrade presenter (the
    // terminal when headless). Part of Register.
    static void InstallDownloadScreen();

    static void Trun2NextScene(const std::string& sceneName, const std::string& sceneAbName,
                               const std::string& loadingLayerAbName,
                               const std::string& loadingTipMsg,
                               const std::vector<std::string>& unbundleName);
    static void Logout();
    static void RestartApp();
    static void ExitApp();

    // Waits for the end of the frame, then loads `sceneName` with activation held back, allows
    // it at 0.9 and ends when the scene is in (or the load failed, logged).
    static engine::Routine SwitchTo(std::string sceneName);
};

}  // namespace host
