#include "host/scenes/SceneFlow.h"

#include <memory>

#include "engine/scene/AsyncOperation.h"
#include "engine/scene/SceneManager.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/net/NotifyCenter.h"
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

namespace host {

void SceneFlow::Register() {
    RegisterScriptComponents();
    UpgradeLayer::Register();
    UpgradeDialogLayer::Register();
    UpgradeScene::Register();
    StartScene::Register();
    LoadingScene::Register();
    LoadingLayer::Register();
    ReloadingScene::Register();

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
    UpgradeMgr::SetHooks(std::move(upgradeHooks));
    UpgradeDialogLayer::SetExitAppHook(&SceneFlow::ExitApp);
}

engine::Routine SceneFlow::SwitchTo(std::string sceneName) {
    co_await engine::WaitForEndOfFrame();
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(sceneName);
    op->SetAllowSceneActivation(false);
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
    ReloadingScene::NextScene = "UpgradeScene";
    GameMgr::Instance().StartRoutine(SwitchTo("ReloadingScene"), "Logout");
}

void SceneFlow::RestartApp() {
    _l::w("==============================RestartApp==============================");
    NotifyCenter::Instance()->Logout();
    GameMgr::Instance().Dispose();
    ReloadingScene::NextScene = "UpgradeScene";
    GameMgr::Instance().StartRoutine(SwitchTo("ReloadingScene"), "Logout");
}

void SceneFlow::ExitApp() {
    LuaCallApp::QuitApplication();
}

}  // namespace host
