/*
 * Clears the running session and then loads the scene that follows. Start disposes of the
 * scheduler, the pooled objects and the Lua state before it starts the load, so the next scene
 * does not begin beside the old scripts.
 */
#include "host/scenes/ReloadingScene.h"

#include "engine/scene/ComponentRegistry.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ObjectPool.h"
#include "host/script/LuaMgr.h"

namespace host {

void ReloadingScene::Register() {
    engine::ComponentRegistry::Register<ReloadingScene>("ReloadingScene");
}

std::string ReloadingScene::TargetScene(const std::string& nextScene) {
    // "UpgradeScene", an empty name or a misspelt one all end at the upgrade scene.
    if (nextScene == "LoginScene" || nextScene == "MainScene") return nextScene;
    return "UpgradeScene";
}

void ReloadingScene::Start() {
    SchedulerMgr::Dispose();
    ObjectPool::ReleaseAll();
    // The check avoids calling Instance when no Lua manager exists.
    if (LuaMgr::HasInstance()) LuaMgr::Instance().DisposeLua();
    const std::string target = TargetScene(NextScene);
    _l::l("ReloadingScene: loading " + target);
    StartRoutine(GameMgr::LoadScene(target, {}, {}), "ReloadingScene");
}

}  // namespace host
