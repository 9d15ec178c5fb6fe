#pragma once
// UpgradeScene: the component of the first scene "UpgradeScene", loaded at start and at every
// restart. It puts the process-wide services in place, has the packaged files verified and
// hands over to the upgrade manager, which ends by loading "LoginScene".
//
//   created      GameMgr (run mode, platform), the log viewer (shown when "debug.txt" exists in
//                the writable folder), the cipher key, the platform callback target (this
//                object's name). Layers missing from the scene data are built in code.
//   first frame  portrait screen, becomes GameMgr's scene runner, creates packageRelease and
//                runs SceneStart: new-package detection, UpgradeMgr::Init, the layers handed
//                to the upgrade manager, then the check-list verification.
//   every frame  ResourceMgr::Update.
//
// ReleaseScriptFinish: 1 goes on to the version check; 100 shows the fatal dialog at once; any
// other status is retried (one second apart) while ReleaseScriptCount is at most 1, so a
// failing check runs three times in all before the fatal dialog. The fatal dialog wipes all
// stored state before it is shown; its button releases every bundle and the download state and
// restarts the host.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "host/upgrade/PackageRelease.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"

namespace host {

class UpgradeScene : public engine::Component {
public:
    static constexpr const char* kDebugFile = "debug.txt";

    // Registers the component type "UpgradeScene" with its fields (upgradeLayer, dialogLayer,
    // LogViewer). Idempotent.
    static void Register();

    // The verification routine (tests replace it): receives the progress texts, the
    // completion and the initial wait in seconds. Empty: PackageRelease::ReleaseScript.
    using ReleaseSource = std::function<engine::Routine(
        PackageRelease&, std::function<void(std::string)>, std::function<void(int)>, float)>;
    static void SetReleaseSource(ReleaseSource source);

    engine::Ref<UpgradeLayer> upgradeLayer;
    engine::Ref<UpgradeDialogLayer> dialogLayer;
    engine::Ref<engine::Component> LogViewer;
    std::unique_ptr<PackageRelease> packageRelease;

    engine::Routine SceneStart();
    engine::Routine CreateLayer();
    void ReleaseScriptFinish(int status);
    void ShowAppStartError(int status);
    // The text of the fatal dialog for a status.
    static std::string AppStartErrorText(int status);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void StartRelease(float waitTime);
};

}  // namespace host
