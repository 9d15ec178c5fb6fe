/*
 * Connects the host's subsystems to each other and carries out scene changes. Register makes the
 * component types known by name and installs functions of this class as hooks, so the script
 * calls, the upgrade code and the download screen reach the same restart and exit. A change goes
 * in two stages: the request fills static fields of a transit scene's component and starts
 * SwitchTo on GameMgr, then that component reads the fields in its Start and loads the real
 * target.
 */
#include "host/scenes/SceneFlow.h"

#include <memory>

#include "engine/app/App.h"
#include "engine/scene/AsyncOperation.h"
#include "engine/scene/SceneManager.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/logging/CollectMgr.h"
#include "host/logging/LogSender.h"
#include "host/logging/_l.h"
#include "host/net/script/NotifyCenter.h"
#include "host/net/transport/NetSpeedCal.h"
#include "host/resources/ResourceDownloadUi.h"
#include "host/scenes/LoadingLayer.h"
#include "host/scenes/LoadingScene.h"
#include "host/scenes/ReloadingScene.h"
#include "host/scenes/StartScene.h"
#include "host/scenes/UpgradeScene.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaCallApp.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"
#include "host/upgrade/UpgradeMgr.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/widgets/TextImageWidgets.h"
#include "host/widgets/TouchWidgetTypes.h"

namespace host {

void SceneFlow::Register() {
    RegisterScriptComponents();
    RegisterTouchWidgets();
    RegisterBehaviourWidgets();
    RegisterTextAndImageWidgets();
    UpgradeLayer::Register();
    UpgradeDialogLayer::Register();
    UpgradeScene::Register();
    StartScene::Register();
    LoadingScene::Register();
    LoadingLayer::Register();
    ReloadingScene::Register();

    // The hooks are plain pointers to static functions, so they hold no object whose lifetime
    // would matter.
    LuaCallApp::SceneFlowHooks hooks;
    hooks.trun2NextScene = &SceneFlow::Trun2NextScene;
    hooks.setLoadingProgress = &LoadingScene::SetProgress;
    hooks.logout = &SceneFlow::Logout;
    hooks.restartApp = &SceneFlow::RestartApp;
    hooks.exitApp = &SceneFlow::ExitApp;
    LuaCallApp::SetSceneFlow(std::move(hooks));

    UpgradeMgr::Hooks upgradeHooks;
    upgradeHooks.restartApp = &SceneFlow::RestartApp;
    upgradeHooks.exitApp = &SceneFlow::ExitApp;
    // Init runs again on the existing sender whenever the upgrade manager reports a changed
    // monitor.
    upgradeHooks.monitorChanged = [] { LogSender::Instance().Init(); };
    UpgradeMgr::SetHooks(std::move(upgradeHooks));
    UpgradeDialogLayer::SetExitAppHook(&SceneFlow::ExitApp);
    InstallLogMonitorHooks();
    InstallDownloadScreen();
}

void SceneFlow::InstallDownloadScreen() {
    ResourceDownloadUi::Register();
    ResourceDownloadUi::Hooks hooks;
    hooks.restartApp = &SceneFlow::RestartApp;
    ResourceDownloadUi::SetHooks(std::move(hooks));
    // The screen shows on the terminal like the upgrade screens (the line break of its message
    // line becomes a space there).
    ResourceDownloadUi::Presentation presentation;
    presentation.progress = [](const std::string& msg, float fill) {
        std::string line;
        for (std::size_t i = 0; i < msg.size(); ++i) {
            // At the last character compare sees a single byte, so a lone "\r" or "\n" is copied
            // as it is. "a\r\nb" becomes "a b", with the second byte of the pair skipped below.
            const bool lineBreak = msg.compare(i, 2, "\r\n") == 0;
            line += lineBreak ? ' ' : msg[i];
            if (lineBreak) ++i;
        }
        // The presenter is looked up on each report, not captured, so one that is replaced or
        // absent later is handled.
        if (auto* presenter = UpgradePresenter::Current())
            presenter->Progress("download", line, fill);
    };
    presentation.error = [](const std::string& msg, const engine::GameObject* button) {
        // The dialog offers one button and passes the path of the real button object along with
        // its label.
        if (auto* presenter = UpgradePresenter::Current())
            presenter->Dialog(msg, {PresentedButton{"确定", ObjectPath(button)}});
    };
    ResourceDownloadUi::SetPresentation(std::move(presentation));
    ResourceDownloadUi::InstallHooks();
}

void SceneFlow::InstallLogMonitorHooks() {
    LogSender::Hooks hooks;
#if defined(GAMEHOST_PLATFORM_ANDROID)
    hooks.isDesktop = [] { return false; };
#else
    hooks.isDesktop = [] { return true; };
#endif
    // Read from the settings when the sender asks, not when the hook is installed, so later
    // changes to the settings count.
    hooks.desktopDefault = [] { return Settings::Instance().monitor.desktop_default; };
    // The monitor's I/O thread must not touch the search paths and the run mode, which the main
    // thread reads: the change is applied there, before the next frame's work.
    hooks.debugPath = [](const std::string& folder) {
        // The folder is captured by value because the posted work runs after this call has
        // returned and its argument may be gone.
        engine::App::Post([folder] {
            GameMgr::Instance().InsertSearchPath(folder);
            GameMgr::RunModeData().ResourceMode = "FileSystem";
            _l::ltag("logmonitor", "search path {0} first, run mode FileSystem", folder);
        });
    };
    LogSender::SetHooks(std::move(hooks));
    // Looks up the current sender for each report, so traffic counted before one exists or after
    // its disposal is dropped instead of creating one.
    NetSpeedCal::SetFlowReporter([](std::int32_t up, std::int32_t down) {
        if (const auto sender = LogSender::Current()) sender->flow(up, down);
    });
    // Handed over as steps so that GameMgr's teardown disposes of both without this class being
    // called again.
    GameMgr::SetTeardownStep(TeardownStep::LogSender, [] { LogSender::Dispose(); });
    GameMgr::SetTeardownStep(TeardownStep::CollectMgr, [] { CollectMgr::Dispose(); });
}

// The name is taken by value: a coroutine keeps its parameters in its own frame, whereas a
// reference could dangle after the first wait, when the caller has returned.
engine::Routine SceneFlow::SwitchTo(std::string sceneName) {
    co_await engine::WaitForEndOfFrame();
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(sceneName);
    op->SetAllowSceneActivation(false);
    // Waits for isDone, unlike loadScane, which leaves once activation is allowed. Allowing it
    // again on later frames repeats the same setting. The loop has no failure exit, so a failed
    // load has to count as done for the error below to be reached.
    while (!op->isDone()) {
        if (op->progress() >= 0.9f) op->SetAllowSceneActivation(true);
        co_await engine::NextFrame();
    }
    if (op->failed()) _l::e("scene '{0}' cannot be loaded: {1}", sceneName, op->error());
}

void SceneFlow::Trun2NextScene(const std::string& sceneName, const std::string& sceneAbName,
                               const std::string& loadingLayerAbName,
                               const std::string& loadingTipMsg,
                               const std::vector<std::string>& unbundleName) {
    _l::w("==========================Trun2NextScene:{0}==============================", sceneName);
    // All five fields are set before the routine starts, because LoadingScene reads them once the
    // transit scene is in. A second request before then overwrites the first one's values.
    LoadingScene::NextScene = sceneName;
    LoadingScene::SceneAbName = sceneAbName;
    LoadingScene::LoadingLayerAbName = loadingLayerAbName;
    LoadingScene::LoadingTipMsg = loadingTipMsg;
    LoadingScene::unbundleName = unbundleName;
    GameMgr::Instance().StartRoutine(SwitchTo("LoadingScene"), "Loading");
}

void SceneFlow::Logout() {
    _l::w("==========================Logout==============================");
    NotifyCenter::Instance()->Logout();
    // ReloadingScene passes this name through TargetScene, which returns "UpgradeScene" for it.
    ReloadingScene::NextScene = "UpgradeScene";
    GameMgr::Instance().StartRoutine(SwitchTo("ReloadingScene"), "Logout");
}

void SceneFlow::RestartApp() {
    _l::w("==============================RestartApp==============================");
    NotifyCenter::Instance()->Logout();
    // Comes before StartRoutine on the same manager, so the routine that leads to the transit
    // scene is started after the teardown call and not before it. Logout skips this step and
    // leaves the manager as it is.
    GameMgr::Instance().Dispose();
    ReloadingScene::NextScene = "UpgradeScene";
    // Shares the transit scene and the routine name "Logout" with Logout, so the log line above is
    // what tells the two apart.
    GameMgr::Instance().StartRoutine(SwitchTo("ReloadingScene"), "Logout");
}

void SceneFlow::ExitApp() {
    // One place for quitting: the script hook, the upgrade manager and the upgrade dialog all
    // arrive here.
    LuaCallApp::QuitApplication();
}

}  // namespace host
