/*
 * Prepares the host before any login scene: Awake sets the key and the layers, and Start launches
 * the SceneStart routine, which cleans up old downloads and then has the packaged files checked.
 * The check runs as a separate routine that reports its progress to the upgrade layer and its
 * result to ReleaseScriptFinish. From there control passes to UpgradeMgr, back to StartRelease for
 * another try, or to the fatal dialog.
 */
#include "host/scenes/UpgradeScene.h"

#include <filesystem>
#include <string>

#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/core/ScreenMgr.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/resources/ResourceMgr.h"
#include "host/script/LuaCallApp.h"
#include "host/upgrade/UpgradeMgr.h"
#include "host/util/API.h"
#include "host/util/CEnc.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

UpgradeScene::ReleaseSource& Source() {
    // Created at first use and shared by the whole process, so a replaced source stays in force
    // when the scene is loaded again.
    static UpgradeScene::ReleaseSource source;
    return source;
}

}  // namespace

void UpgradeScene::Register() {
    engine::ComponentRegistry::Register<UpgradeScene>("UpgradeScene")
        .Field("upgradeLayer", &UpgradeScene::upgradeLayer)
        .Field("dialogLayer", &UpgradeScene::dialogLayer)
        .Field("LogViewer", &UpgradeScene::LogViewer);
}

void UpgradeScene::SetReleaseSource(ReleaseSource source) {
    Source() = std::move(source);
}

void UpgradeScene::Awake() {
    GameMgr& game = GameMgr::Instance();
    game.LogViewer = LogViewer.get();
    const std::string writable = FileUtils::Instance().WritablePath();
    std::error_code ec;
    // The overload with an error code makes an unreadable path count as no debug file, where the
    // plain one would throw.
    if (LogViewer && std::filesystem::exists(writable + kDebugFile, ec)) {
        engine::Log::Info("==================存在调试文件，开启日志打印==================");
        LogViewer->gameObject()->SetActive(true);
    }
    _l::time("appstart", "awake begin");
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
    const auto key = API::GetKey();
    CEnc::SetKey(key ? &*key : nullptr);
    _l::time("appstart", "awake begin:" + writable);
    PlatformUtil::Instance().setDefaultCallHostObjectName(gameObject()->name());

    // The host's own scene data names no layers: the default layout is built here.
    if (!upgradeLayer) upgradeLayer = UpgradeLayer::Build(gameObject());
    if (!dialogLayer) dialogLayer = UpgradeDialogLayer::Build(gameObject());
}

void UpgradeScene::Start() {
    ScreenMgr::InitVertical();
    GameMgr::Instance().SceneRunner = this;
    // Must exist before the routine starts, because SceneStart and StartRelease dereference it
    // without a check.
    packageRelease = std::make_unique<PackageRelease>();
    StartRoutine([this] { return SceneStart(); }, "UpgradeScene.SceneStart");
}

void UpgradeScene::Update() {
    ResourceMgr::Instance().Update();
}

engine::Routine UpgradeScene::SceneStart() {
    // Partial downloads of an earlier process are never resumed; once per process, so that a
    // restart through this scene leaves the transfers of this process alone.
    static bool partialDownloadsRemoved = false;
    if (!partialDownloadsRemoved) {
        partialDownloadsRemoved = true;
        const std::string writable = FileUtils::Instance().WritablePath();
        if (const int count = FileUtils::Instance().DelPartialDownloads(writable))
            _l::l("removed {0} unfinished downloads in {1}", count, writable);
    }
    // Awaited to its end, so that the removal for a new package is over before CreateLayer starts
    // the file check.
    co_await packageRelease->DelDownloadResInNewPacket();
    co_await CreateLayer();
}

engine::Routine UpgradeScene::CreateLayer() {
    UpgradeMgr& upgrade = UpgradeMgr::Instance();
    upgrade.Init();
    upgrade.UpgradeLayer = upgradeLayer.get();
    upgrade.DialogLayer = dialogLayer.get();
    StartRelease(0);
    co_await engine::WaitForEndOfFrame();
}

void UpgradeScene::StartRelease(float waitTime) {
    engine::Ref<UpgradeLayer> layer = upgradeLayer;
    // Both callbacks hold a Ref and test it at each call, because the routine may report after the
    // layer or the scene has gone.
    auto msg = [layer](std::string text) {
        if (UpgradeLayer* l = layer.get()) l->SetMsg(text);
    };
    engine::Ref<UpgradeScene> self = this;
    auto finish = [self](int status) {
        if (UpgradeScene* s = self.get()) s->ReleaseScriptFinish(status);
    };
    // The conditional evaluates a single branch, so msg and finish are moved from once although
    // both branches name them.
    engine::Routine routine =
        Source() ? Source()(*packageRelease, std::move(msg), std::move(finish), waitTime)
                 : packageRelease->ReleaseScript(std::move(msg), {}, std::move(finish), waitTime);
    StartRoutine(std::move(routine), "UpgradeScene.ReleaseScript");
}

void UpgradeScene::ReleaseScriptFinish(int status) {
    if (status == 100) {
        ShowAppStartError(100);
        return;
    }
    if (status == 1) {
        if (UpgradeLayer* layer = upgradeLayer.get()) layer->SetMsg("检查版本中。。。");
        // The search path is set before the upgrade manager starts its version check. The layer is
        // read afresh after Start, so one that has vanished in between is skipped.
        GameMgr::Instance().InitSearchPath();
        UpgradeMgr::Instance().Start();
        if (UpgradeLayer* layer = upgradeLayer.get()) layer->ShowVersion();
        return;
    }
    // With a count that begins at 0, the first failure raises it to 1 and the second to 2, each
    // starting another check after 1 s; the third failure finds 2 and falls through to the dialog.
    if (packageRelease && packageRelease->ReleaseScriptCount <= 1) {
        ++packageRelease->ReleaseScriptCount;
        _l::w("file check failed with status {0}, retry {1}", status,
              packageRelease->ReleaseScriptCount);
        StartRelease(1.0f);
        return;
    }
    ShowAppStartError(status);
}

std::string UpgradeScene::AppStartErrorText(int status) {
    if (status == 100) return "游戏文件校验失败,请退出游戏后重试";
    return "启动游戏异常0x" + std::to_string(status) + ",请退出游戏后重试";
}

void UpgradeScene::ShowAppStartError(int status) {
    const std::string msg = AppStartErrorText(status);
    _l::e("ShowAppStartError:{0}", msg);
    // The files are deleted even when no dialog can be shown. A temporary PackageRelease does the
    // work if Start has not created one yet.
    if (packageRelease) {
        packageRelease->DelAllFile();
    } else {
        PackageRelease().DelAllFile();
    }
    UpgradeDialogLayer* dialog = dialogLayer.get();
    if (dialog == nullptr) {
        _l::e("ShowAppStartError without a dialog layer");
        return;
    }
    // The handler captures nothing, so it does not depend on this scene still being there when the
    // button is pressed. Unloading comes before the restart.
    dialog->ShowPop(msg, [] {
        LuaCallApp::UnloadAll();
        LuaCallApp::RestartApp();
    });
}

}  // namespace host
