#pragma once
// UpgradeMgr: decides at every start of the upgrade scene whether the installed client may go
// on to the login scene, and carries the start-up there.
//
// Version check (UpgradeMgr.cpp): Start() posts the signed version request to the entrance URL
// of DynamicCfg.UpgradeServerTag; an unanswered request moves to the next URL at once, and
// after the last one the retry dialog starts over at the first URL after one second. The index
// that answered is stored with the dynamic configuration. The answer's status decides:
//   1 current        gateway query (at most three requests per process, each answer tested with
//                    a blocking TCP connect of at most one second), notice, versions stored;
//                    the upgrade screen then calls Finished() once its bar is full;
//   2 closed         the notice dialog, whose button quits;
//   3 new installer  the download dialog (in-app installer download, or the browser);
//   4 resources      the download list goes to DownloadMgr and BeginDown runs.
//
// Downloads and hand-over (UpgradeMgrDownload.cpp): download events become messages and
// percents of the bar; a finished resource download stores the versions and the manifest
// checksum and restarts the host; a finished installer download is installed; FinishPro
// verifies and loads the core bundles and opens "LoginScene".
//
// Collaborators that sit outside this folder or are not written yet are reached through Hooks
// (restart, quit, the log monitor client, toasts, installing a package, the clock), each with a
// working default.
//
// Lifetime: a single instance created on first use and kept for the process (it survives the
// restarts through the upgrade scene); Dispose() exists for tests. The routines and callbacks
// it starts hold only a weak reference and do nothing once the instance is gone. Failures are
// logged or shown as dialogs; nothing throws. NOT thread safe: main thread only (the HTTP
// answers are delivered there; the connection test blocks the main thread up to one second).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"
#include "host/config/DynamicCfg.h"
#include "host/config/DynamicCfgStore.h"
#include "host/config/EntranceConfig.h"
#include "host/http/WebHttpResponseData.h"
#include "host/resources/DownloadEventType.h"
#include "host/resources/ResCfgData.h"
#include "host/resources/VerifyAssetsBundleReturnType.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"
#include "host/upgrade/UpgradeNetHandle.h"

namespace host {

class UpgradeMgr : public std::enable_shared_from_this<UpgradeMgr> {
public:
    struct Hooks {
        // Restarts the host through the upgrade scene (LuaCall.RestartApp). Default:
        // GameMgr::Dispose, then the scene "UpgradeScene" is loaded.
        std::function<void()> restartApp;
        // Quits the application (LuaCall.ExitApp). Default: GameMgr::Dispose, engine::App::Quit.
        std::function<void()> exitApp;
        // The preference "monitor" was replaced by a version answer: the log monitor client
        // re-initialises and connects to it. Default: nothing (there is no client yet).
        std::function<void()> monitorChanged;
        // The platform toast. Default: PlatformUtil::toast.
        std::function<void(const std::string&)> toast;
        // Hands a downloaded installer to the system. Default: PlatformUtil::installPackage.
        std::function<void(const std::string&)> installPackage;
        // Milliseconds since local midnight. Default: the local clock.
        std::function<std::int64_t()> millisOfDay;
    };
    // Members left empty take their defaults.
    static void SetHooks(Hooks hooks);

    static UpgradeMgr& Instance();
    // Tests only: forgets the instance (pending callbacks then do nothing).
    static void Dispose();

    // The preference that marks the first run ("1" or absent) until the first hand-over.
    static constexpr const char* kFirstRunPref = "IsFirstRun";
    static constexpr const char* kMonitorPref = "monitor";
    // The connection test's bound for the connect itself, and the socket time-outs.
    static constexpr int kNetTestConnectMillis = 1000;
    static constexpr int kNetTestSocketMillis = 2000;
    static constexpr int kMaxGatewayRequests = 3;

    // --- state (names as the scripts and the screens know them) ---------------------------
    ::host::EntranceConfig EntranceConfig;
    ::host::DynamicCfg DynamicCfg;
    std::unique_ptr<::host::UpgradeNetHandle> UpgradeNetHandle;
    engine::Ref<::host::UpgradeLayer> UpgradeLayer;
    engine::Ref<UpgradeDialogLayer> DialogLayer;
    bool IsTester = false;
    int serverStatus = 0;
    bool hasNotice = false;
    std::string NoticeMsg;
    int subDownloadFileCount = 0;
    std::string dynamicFilePath;
    std::string dynamicCfgStr;
    WebHttpResponseData versionResponseData;
    int resIndex = 1;
    int resProCount = 10;
    int resEveryPro = 0;
    int resCount = 0;
    std::int64_t startTicks = 0;
    int connectGatewayCount = 0;
    // False when Init found no entrance record: Start then does nothing.
    bool hasEntrance = false;

    // --- version check and gateway --------------------------------------------------------
    // Rebuilds the entrance record from the run mode's entrance and creates the request
    // builder. Also hands the records to DynamicCfgCall and ResourceDownloadMgr.
    void Init();
    // Resets the bar, reads the dynamic configuration (a new one when it cannot be read) and
    // sends the version request.
    void Start();
    void RequestVersion();
    void ResponseVersion(const WebHttpResponseData& response);
    void RequestGateway();
    void ResponseGateway(const WebHttpResponseData& response);
    // Frame routine: the blocking connection test; `callback` receives 1 (connected) or 0.
    engine::Routine NetTest(std::string ip, int port, std::function<void(int)> callback);
    // The bare test: a TCP connect to a numeric IPv4 address, waiting at most `timeoutMillis`.
    // 1 when connected, 0 otherwise (also for an address that does not parse). Blocks.
    static int TestConnect(const std::string& ip, int port, int timeoutMillis);
    // The upgrade screen's bar is full: stops the scene runner's routines and, unless the
    // service is closed, starts FinishPro on the scheduler's persistent component.
    void Finished();

    // --- downloads and hand-over ----------------------------------------------------------
    engine::Routine BeginDown(std::string notice);
    void DownloadResHandleReRese(const ResCfgData* cfgData, int index, DownloadEventType type,
                                 float progress);
    void DownloadApkHandleReRese(const ResCfgData& cfgData, DownloadEventType type, float progress,
                                 std::int64_t downloadBytes);
    engine::Routine DownResError(std::string typeStr, std::string resName);
    engine::Routine DownApkError(std::string typeStr, std::string resName);
    void ShowNotice(const std::string& notice);
    engine::Routine ShowResetAppTip();
    void CfgError(const std::string& msg);
    // The download button of the status-3 dialog: hands `installFile` (the answer's object)
    // to the installer download worker, or toasts while it is busy.
    void DownloadInstaller(const nlohmann::ordered_json& installFile);
    engine::Routine FinishPro();

    // The bar's target for a resource download event (10 + index x pro + pro x k, truncated);
    // -1 for events that have no percent.
    static int ResPercent(int index, int everyPro, DownloadEventType type, float progress);
    // The core bundle list of FinishPro for a skin tag (without the stale downloads).
    static std::vector<std::string> CoreBundles(const std::string& skinTag);
    // One file of a version answer (a resDatas entry or the installFile object): urlPath +
    // path, name, size (64-bit), crc and isCfg; numbers may arrive as texts, absent ones are 0.
    static ResCfgData ResEntry(const nlohmann::ordered_json& entry);

    UpgradeMgr(const UpgradeMgr&) = delete;
    UpgradeMgr& operator=(const UpgradeMgr&) = delete;
    UpgradeMgr() = default;

private:
    void ChangeProgress(const std::string& msg, int percent);
    void SetRate(float rate);
    void ResetProgress();
    void SetGatewayFinished();
    void WriteDynamicCfg();
    void CopyVersions(const WebHttpResponseData& response);
    void OnStatus1(const WebHttpResponseData& response);
    void OnStatus2();
    void OnStatus3(const WebHttpResponseData& response);
    void OnStatus4(const WebHttpResponseData& response);
    void OnResourcesFinished();
    void StartInstallerWorker();
    void ShowPop(const std::string& msg, std::function<void()> action);
    engine::RoutineHandle StartOnRunner(engine::Routine routine);
    engine::Routine RetryVersion();
    std::weak_ptr<UpgradeMgr> Weak() { return weak_from_this(); }
    // The hooks (or their defaults); what a hook throws is logged.
    static void RunRestart();
    static void RunExit();
    static void RunToast(const std::string& msg);
    static void RunInstall(const std::string& path);
    static std::int64_t MillisOfDay();

    // What FinishPro's callbacks record; shared because they may outlive the routine.
    struct FinishState {
        bool cfgError = false;
        bool success = false;
        bool failure = false;
        bool loaded = false;
        VerifyAssetsBundleReturnType result = VerifyAssetsBundleReturnType::NONE;
    };
    engine::Routine LoadCfgStep(std::shared_ptr<FinishState> state);
    void VerifyStep(const std::vector<std::string>& list, std::shared_ptr<FinishState> state);
    void LoadStep(const std::vector<std::string>& list, std::shared_ptr<FinishState> state);
    void StartResourceDownload();
    void ShowResError(const std::string& typeStr, const std::string& resName);
    void ShowApkError(const std::string& typeStr, const std::string& resName);

    std::unique_ptr<DynamicCfgStore> store_;
    bool noticePending_ = false;  // the notice dialog of a download waits for its button
    ResCfgData installerFile_;    // the installer handed to the worker
};

}  // namespace host
