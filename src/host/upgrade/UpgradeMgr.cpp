// UpgradeMgr, first half: the version check against the entrance servers, the acting on its
// answer and the gateway query. Everything here runs on the main thread.

#include "host/upgrade/UpgradeMgr.h"

#include <exception>
#include <utility>

#include "engine/app/App.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "host/config/DynamicCfgCall.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/http/WebHttpSender.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/resources/DownloadMgr.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/util/FileUtils.h"
#include "host/util/LocalTime.h"
#include "host/util/PathGuard.h"
#include "host/util/PlainHttp.h"
#include "host/util/_c.h"

namespace host {

namespace {

// Shared ownership lets the callbacks below hold weak pointers: after Dispose they fail to lock
// and do nothing, however late an answer or a button press arrives.
std::shared_ptr<UpgradeMgr>& Slot() {
    static std::shared_ptr<UpgradeMgr> s_instance;
    return s_instance;
}

// Kept apart from the instance, so the hooks survive Dispose and serve the next instance too.
UpgradeMgr::Hooks& HookSlot() {
    static UpgradeMgr::Hooks s_hooks;
    return s_hooks;
}

// Runs a hook (or its default); what it throws is logged, never passed on.
template <typename F, typename D, typename... Args>
void RunHook(const F& hook, D&& fallback, Args&&... args) {
    // The fallback runs when no hook is set, not when a hook throws; a failed hook is logged and
    // the step counts as done.
    try {
        if (hook)
            hook(std::forward<Args>(args)...);
        else
            fallback(std::forward<Args>(args)...);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

}  // namespace

void UpgradeMgr::SetHooks(Hooks hooks) {
    HookSlot() = std::move(hooks);
}

UpgradeMgr& UpgradeMgr::Instance() {
    auto& slot = Slot();
    // After Dispose the next call creates an empty instance. It needs Init again, because the
    // sources registered there still point to the old one.
    if (!slot) slot = std::make_shared<UpgradeMgr>();
    return *slot;
}

void UpgradeMgr::Dispose() {
    Slot().reset();
}

// --- small helpers -------------------------------------------------------------------------

void UpgradeMgr::ChangeProgress(const std::string& msg, int percent) {
    // This helper and the three after it do nothing without an upgrade screen, so the network
    // steps can run on without one.
    if (auto* layer = UpgradeLayer.get()) layer->ChangeProgress(msg, percent);
}

void UpgradeMgr::SetRate(float rate) {
    if (auto* layer = UpgradeLayer.get()) layer->rate = rate;
}

void UpgradeMgr::ResetProgress() {
    if (auto* layer = UpgradeLayer.get()) layer->ResetProgress();
}

void UpgradeMgr::SetGatewayFinished() {
    if (auto* layer = UpgradeLayer.get()) layer->GatewayFinished = true;
}

void UpgradeMgr::WriteDynamicCfg() {
    if (!store_) store_ = std::make_unique<DynamicCfgStore>(FileUtils::Instance().WritablePath());
    store_->WriteDynamicCfgFile(DynamicCfg);
    // Fetched again after the write so that the text copy matches the record just stored.
    dynamicCfgStr = store_->dynamicCfgStr();
}

void UpgradeMgr::CopyVersions(const WebHttpResponseData& response) {
    // Changes the record in memory; the caller has to call WriteDynamicCfg afterwards to keep the
    // new versions.
    DynamicCfg.CfgVer = response.GetI("cfgVer");
    DynamicCfg.DbVer = response.GetI("dbVer");
    DynamicCfg.ResVer = response.GetI("resVer");
    DynamicCfg.ClientVerStr = response.GetS("clientVerStr");
}

void UpgradeMgr::ShowPop(const std::string& msg, std::function<void()> action) {
    if (auto* dialog = DialogLayer.get()) {
        dialog->ShowPop(msg, std::move(action));
    } else {
        // The action is dropped here, so a step that waits for the button goes no further.
        _l::e("ShowPop without a dialog layer:{0}", msg);
    }
}

void UpgradeMgr::RunRestart() {
    RunHook(HookSlot().restartApp, [] {
        // LuaCall.RestartApp without the scripts: tear down, then the upgrade scene again.
        GameMgr::Instance().Dispose();
        if (!engine::SceneManager::LoadScene("UpgradeScene"))
            _l::e("RestartApp: no scene UpgradeScene");
    });
}

void UpgradeMgr::RunExit() {
    RunHook(HookSlot().exitApp, [] {
        GameMgr::Instance().Dispose();
        engine::App::Quit();
    });
}

void UpgradeMgr::RunToast(const std::string& msg) {
    RunHook(
        HookSlot().toast, [](const std::string& text) { PlatformUtil::Instance().toast(text); },
        msg);
}

void UpgradeMgr::RunInstall(const std::string& path) {
    _l::l("installPackage:{0}", path);
    RunHook(
        HookSlot().installPackage,
        [](const std::string& file) { PlatformUtil::Instance().installPackage(file); }, path);
}

std::int64_t UpgradeMgr::MillisOfDay() {
    // RunHook cannot pass a value back, hence the separate try. A hook that throws falls through
    // to the local clock.
    const auto& hook = HookSlot().millisOfDay;
    try {
        if (hook) return hook();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
    return LocalTime::Now().MillisOfDay();
}

engine::RoutineHandle UpgradeMgr::StartOnRunner(engine::Routine routine) {
    // Finished stops the routines of GameMgr, so work that must outlast the end of loading has to
    // be started elsewhere.
    return GameMgr::Instance().StartRoutine(std::move(routine));
}

// --- initialisation and start --------------------------------------------------------------

void UpgradeMgr::Init() {
    const std::string writable = FileUtils::Instance().WritablePath();
    store_ = std::make_unique<DynamicCfgStore>(writable);
    dynamicFilePath = store_->dynamicFilePath();

    std::string entrance = GameMgr::RunModeData().Entrance;
    // The run mode's entrance comes first, then the platform's, then "Deploy". The choice is
    // written back so that other readers, such as the version line, see the same name.
    if (entrance.empty()) {
        entrance = PlatformUtil::Instance().getEntrance();
        if (entrance.empty()) entrance = "Deploy";
        GameMgr::RunModeData().Entrance = entrance;
    }
    EntranceConfig = {};
    hasEntrance = true;
    if (entrance == "Release") {
        // Before "::" the name is looked up as a type; on the left it means the member of the same
        // name.
        EntranceConfig = EntranceConfig::GenRelease();
    } else if (entrance == "PreDeploy") {
        EntranceConfig = EntranceConfig::GenPreDeploy();
    } else if (entrance == "Deploy") {
        EntranceConfig = EntranceConfig::GenDeploy();
    } else {
        if (entrance == "Local") _l::w("无本地服务器配置");
        // An unlisted name, "Local" included, leaves an empty record, and Start then stops before
        // the version request.
        hasEntrance = false;
    }
    _l::l("游戏入口：{0}", entrance);
    for (const std::string& url : EntranceConfig.UpgradeServers)
        PlainHttp::Warn("entrance", url);

    // The member hides the type inside this class, so the type needs its full qualification.
    UpgradeNetHandle = std::make_unique<::host::UpgradeNetHandle>();

    // The scripts and the resource download manager read the records kept here.
    std::weak_ptr<UpgradeMgr> weak = Weak();
    DynamicCfgCall::Source source;
    // The returned pointer leads into the instance but does not keep it alive: the lock ends with
    // this call. Use it at once and do not store it past Dispose.
    source.dynamicCfg = [weak]() -> ::host::DynamicCfg* {
        auto self = weak.lock();
        return self ? &self->DynamicCfg : nullptr;
    };
    source.writeDynamicCfg = [weak] {
        if (auto self = weak.lock()) self->WriteDynamicCfg();
    };
    source.entranceConfig = [weak]() -> ::host::EntranceConfig* {
        auto self = weak.lock();
        // Null stands for "no entrance record" as well as for a disposed manager.
        return self && self->hasEntrance ? &self->EntranceConfig : nullptr;
    };
    source.isTester = [weak] {
        auto self = weak.lock();
        return self && self->IsTester;
    };
    source.noticeMsg = [weak] {
        auto self = weak.lock();
        return self ? self->NoticeMsg : std::string();
    };
    DynamicCfgCall::SetSource(std::move(source));

    // Starts from the current hooks and replaces two of them, so hooks set elsewhere stay in
    // force.
    ResourceDownloadMgr::Hooks resourceHooks = ResourceDownloadMgr::GetHooks();
    resourceHooks.storedResCrc = [weak] {
        auto self = weak.lock();
        return self ? self->DynamicCfg.ResCrc : std::string();
    };
    resourceHooks.startRoutine = [](engine::Routine routine) -> engine::RoutineHandle {
        // Without the scheduler service the routine goes straight to the engine's scheduler, so a
        // download can still start.
        if (auto* scheduler = SchedulerMgr::Instance())
            return scheduler->StartRoutine(std::move(routine));
        return engine::RoutineScheduler::Start(0, std::move(routine));
    };
    ResourceDownloadMgr::SetHooks(std::move(resourceHooks));
}

// Needs Init first, which fills the entrance record read here. The screen is prepared before the
// request, so an answer finds the bar at 0 and LoadFinished connected.
void UpgradeMgr::Start() {
    if (auto* layer = UpgradeLayer.get()) {
        layer->ResetProgress();
        std::weak_ptr<UpgradeMgr> weak = Weak();
        layer->LoadFinished = [weak] {
            if (auto self = weak.lock()) self->Finished();
        };
        layer->GatewayFinished = false;
    }
    if (!store_) store_ = std::make_unique<DynamicCfgStore>(FileUtils::Instance().WritablePath());
    ::host::DynamicCfg cfg;
    // Read into a local, so a failed read cannot leave a half-filled record behind. The fallback
    // takes the resource and client versions from the entrance record and begins with server 0.
    if (store_->ReadDynamicCfgFile(cfg)) {
        DynamicCfg = cfg;
    } else {
        DynamicCfg = {};
        DynamicCfg.ResVer = EntranceConfig.ResVer;
        DynamicCfg.ClientVerStr = EntranceConfig.ClientVerStr;
        DynamicCfg.UpgradeServerTag = 0;
    }
    dynamicCfgStr = store_->dynamicCfgStr();
    if (!hasEntrance) {
        // Without an entrance record there is no server to ask; the upgrade stops here.
        _l::e("no entrance record, the version check cannot start");
        return;
    }
    RequestVersion();
}

// --- version request -----------------------------------------------------------------------

void UpgradeMgr::RequestVersion() {
    if (!UpgradeNetHandle) UpgradeNetHandle = std::make_unique<::host::UpgradeNetHandle>();
    // The tag picks the server, so changing it before the call is what moves a retry to another
    // address.
    const std::string url = EntranceConfig.GetUrl(DynamicCfg.UpgradeServerTag);
    WebHttpSender::SetServerUrl(url);
    _l::l("当前入口地址:{0}", url);
    std::weak_ptr<UpgradeMgr> weak = Weak();
    UpgradeNetHandle->RequestVersion(EntranceConfig, DynamicCfg,
                                     [weak](const WebHttpResponseData& response) {
                                         if (auto self = weak.lock())
                                             self->ResponseVersion(response);
                                     });
}

engine::Routine UpgradeMgr::RetryVersion() {
    co_await engine::WaitForSeconds(1.0f);
    // The pop-up's retry had slowed the bar to 0.2; normal speed returns with the new request.
    SetRate(1);
    RequestVersion();
    co_await engine::WaitForEndOfFrame();
}

void UpgradeMgr::ResponseVersion(const WebHttpResponseData& response) {
    // Ret 0 marks a failed request. The tag moves on and the next server is asked: with two
    // servers, tag 1 sends another request, while tag 2 is past the end and brings the pop-up.
    if (response.Ret == 0) {
        _l::l("ResponseVersion:{0}", DynamicCfg.UpgradeServerTag);
        DynamicCfg.AddUpgradeServerTag();
        ChangeProgress("网络异常，正在重试中", 8);
        if (DynamicCfg.UpgradeServerTag < static_cast<int>(EntranceConfig.UpgradeServers.size())) {
            RequestVersion();
            // Without this return the pop-up would open while the next request is still running.
            return;
        }
        _l::l("网络连接失败或连接超");
        std::weak_ptr<UpgradeMgr> weak = Weak();
        ShowPop("网络连接失败或连接超时，请重试。", [weak] {
            auto self = weak.lock();
            if (!self) return;
            // ResetProgress comes first because it sets the speed back to 1 and the target to 0.
            // At speed 0.2 the bar then gains 0.002 per frame and needs about 50 frames for the 10
            // percent.
            self->ResetProgress();
            self->DynamicCfg.UpgradeServerTag = 0;
            self->SetRate(0.2f);
            self->ChangeProgress("正在重试中，请稍候", 10);
            // The wait runs on the upgrade screen, so it ends with the scene.
            if (auto* layer = self->UpgradeLayer.get()) {
                layer->StartRoutine([weak]() -> engine::Routine {
                    // The locked pointer lives in the coroutine's frame and keeps the manager
                    // alive through the one-second wait, even if Dispose runs meanwhile.
                    auto me = weak.lock();
                    if (!me) co_return;
                    co_await me->RetryVersion();
                });
            } else {
                self->RequestVersion();
            }
        });
        return;
    }

    if (response.ContainsKey("ip")) {
        // Address and port are stored as one JSON text, so a reader gets a matching pair. The hook
        // runs after the write and can read the new value.
        nlohmann::ordered_json monitor = nlohmann::ordered_json::object();
        monitor["ip"] = response.GetS("ip");
        monitor["port"] = response.GetI("port");
        engine::Prefs::SetString(kMonitorPref, monitor.dump());
        RunHook(HookSlot().monitorChanged, [] {});
    }
    // Saves the tag's current state with the record, but the version numbers are still the old
    // ones: CopyVersions has not run for this answer.
    WriteDynamicCfg();

    // Cleared for each successful answer, so the notice or file count of an earlier one cannot
    // carry over. An empty notice counts as none.
    subDownloadFileCount = 0;
    serverStatus = response.GetI("status");
    hasNotice = false;
    NoticeMsg.clear();
    if (response.ContainsKey("notice")) {
        NoticeMsg = response.GetS("notice");
        hasNotice = !NoticeMsg.empty();
    }
    switch (serverStatus) {
        case 1:
            OnStatus1(response);
            break;
        case 2:
            OnStatus2();
            break;
        case 3:
            OnStatus3(response);
            break;
        case 4:
            OnStatus4(response);
            break;
        default:
            // Neither finish flag is set on this path, so the screen stays where it is.
            _l::w("ResponseVersion: status {0} is not acted on", serverStatus);
            break;
    }
}

void UpgradeMgr::OnStatus1(const WebHttpResponseData& response) {
    // A port other than 0 means the gateway is already known. Otherwise the query runs beside the
    // loading bar, and the bar moves at speed 2 instead of 5: about 50 frames from empty to full
    // instead of 20.
    if (DynamicCfg.GatewayServer.Port != 0) {
        SetRate(5);
        SetGatewayFinished();
    } else {
        RequestGateway();
        SetRate(2);
    }
    // The target is now 1, so later gateway messages with 91 to 95 change the text but not the
    // target. The bar may fill at once; the two flags hold back the hand-over.
    ChangeProgress("当前为最新版本，正在加载场景", 100);
    if (hasNotice && DialogLayer) {
        // Loading waits until the notice is confirmed.
        if (auto* layer = UpgradeLayer.get()) layer->NoticeFinished = false;
        std::weak_ptr<UpgradeMgr> weak = Weak();
        DialogLayer->ShowNotice(NoticeMsg, [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto* layer = self->UpgradeLayer.get()) layer->NoticeFinished = true;
            self->ChangeProgress("正在加载场景", 100);
        });
        // Has to follow ShowNotice, which supplies the action the countdown runs. After 3 seconds
        // loading continues without a press.
        DialogLayer->BtnCountdown(3);
    } else if (auto* layer = UpgradeLayer.get()) {
        layer->NoticeFinished = true;
    }
    if (response.ContainsKey("cfgData")) {
        if (!store_)
            store_ = std::make_unique<DynamicCfgStore>(FileUtils::Instance().WritablePath());
        // The data is stored before the record that names its version, so the written version does
        // not run ahead of the data.
        store_->SaveCfgData(response.GetS("cfgData"));
    }
    CopyVersions(response);
    WriteDynamicCfg();
    IsTester = response.GetI("tester") == 1;
}

void UpgradeMgr::OnStatus2() {
    // The empty text keeps the current message line and moves the target alone. No finish flag is
    // set, so the scene waits at the dialog.
    ChangeProgress("", 95);
    SetRate(5);
    std::weak_ptr<UpgradeMgr> weak = Weak();
    auto quit = [weak] {
        if (weak.lock()) RunExit();
    };
    if (!DialogLayer) {
        _l::e("service closed, no dialog layer:{0}", NoticeMsg);
        return;
    }
    // The notice pane stays hidden on a first run; a closed service must still be told and
    // the way out offered, so the first run gets the same text as a visible confirmation.
    if (engine::Prefs::GetString(kFirstRunPref, "1") == "0")
        DialogLayer->ShowNotice(NoticeMsg, quit);
    else
        DialogLayer->ShowConfirm(NoticeMsg, quit);
}

void UpgradeMgr::OnStatus3(const WebHttpResponseData& response) {
    ChangeProgress("发现新版本", 90);
    SetRate(3);
    const std::string fileUrl = response.GetS("fileUrl");
    // A missing key gives a null value, which fails the is_object test below and leads to the web
    // page branch.
    const nlohmann::ordered_json installFile = response.ContainsKey("installFile")
                                                   ? response.Get("installFile")
                                                   : nlohmann::ordered_json();
    if (!DialogLayer) {
        _l::e("new installer, no dialog layer:{0}", fileUrl);
        return;
    }
    std::weak_ptr<UpgradeMgr> weak = Weak();
    if (installFile.is_object()) {
        // The file description is captured by value because the button may be pressed long after
        // the response has gone. The web address goes along as the second way to get the
        // installer.
        DialogLayer->ShowDownload(NoticeMsg, fileUrl, [weak, installFile] {
            if (auto self = weak.lock()) self->DownloadInstaller(installFile);
        });
    } else {
        DialogLayer->ShowDownload(NoticeMsg, [fileUrl] {
            _l::l("跳转到网页 下载地址:{0}", fileUrl);
            engine::PlatformInfo::OpenURL(fileUrl);
        });
    }
}

void UpgradeMgr::OnStatus4(const WebHttpResponseData& response) {
    std::vector<nlohmann::ordered_json> list;
    if (auto resDatas = response.GetList("resDatas")) {
        list = std::move(*resDatas);
    } else {
        // Every status-4 answer should carry an array; without one there is nothing to fetch.
        _l::e("ResponseVersion: status 4 without a resDatas list");
    }
    resCount = static_cast<int>(list.size());
    // Whole points per entry: 3 entries get 23 each, which from the starting 10 makes 79; more
    // than 70 entries get 0. The test avoids dividing by zero for an empty list.
    resEveryPro = resCount > 0 ? 70 / resCount : 0;
    resIndex = 1;
    resProCount = 10;

    // Entries are gathered here first and reach the downloader after the loop, so a refused name
    // leaves its queue untouched.
    std::vector<ResCfgData> files;
    for (const auto& entry : list) {
        if (!entry.is_object()) {
            _l::e("ResponseVersion: resDatas entry is no object:{0}",
                  host::LogExcerpt(entry.dump()));
            continue;
        }
        files.push_back(ResEntry(entry));
        PlainHttp::Warn("content", files.back().urlPath);
        // Each name becomes a file of the writable folder: one that would leave it refuses the
        // whole answer before anything is deleted, downloaded or recorded.
        const std::string& name = files.back().name;
        if (!PathGuard::Join(FileUtils::Instance().WritablePath(), name)) {
            _l::e("ResponseVersion: the resDatas name [{0}] leaves the writable folder", name);
            subDownloadFileCount = 0;
            StartOnRunner(DownResError("加载", name));
            return;
        }
    }
    if (auto* downloader = DownloadMgr::Instance()) {
        // Has to come before the files are added, as it prepares the downloader for a new list.
        downloader->ready();
        for (const ResCfgData& file : files)
            downloader->addResFile(file.urlPath, file.name, file.size, file.crc, file.isCfg);
    }
    // Copied because the routine started below goes on after this call, when the reference may no
    // longer be valid. The new versions in it are not yet in DynamicCfg.
    versionResponseData = response;
    subDownloadFileCount = resCount;
    StartOnRunner(BeginDown(NoticeMsg));
}

// --- gateway -------------------------------------------------------------------------------

void UpgradeMgr::RequestGateway() {
    // Port 0 is the mark for "no gateway yet"; the failure paths set it back to 0, or a retry
    // would end here as if connected.
    if (DynamicCfg.GatewayServer.Port != 0) {
        SetGatewayFinished();
        ChangeProgress("网络连接成功，正在加载场景", 95);
        return;
    }
    _l::l("RequestGateway,connectGatewayCount:{0}", connectGatewayCount);
    ++connectGatewayCount;
    // The first request shows 91 percent, the second 92 with the retry text. Once
    // kMaxGatewayRequests have been sent, the next call gives up, yet still sets the flag so that
    // loading can go on to the login screen.
    if (connectGatewayCount <= kMaxGatewayRequests) {
        ChangeProgress(
            connectGatewayCount == 1 ? "正在连接网关中，请稍候" : "网关连接失败，正在重试中",
            90 + connectGatewayCount);
        if (!UpgradeNetHandle) UpgradeNetHandle = std::make_unique<::host::UpgradeNetHandle>();
        std::weak_ptr<UpgradeMgr> weak = Weak();
        UpgradeNetHandle->RequestGateway(DynamicCfg, [weak](const WebHttpResponseData& response) {
            if (auto self = weak.lock()) self->ResponseGateway(response);
        });
        return;
    }
    _l::e("网关连接失败也跳转到登录界面，从登录界面继续测试网关连接");
    SetGatewayFinished();
    RunToast("网关服务器连接失败");
    ChangeProgress("网关连接失败，正在加载场景", 95);
}

void UpgradeMgr::ResponseGateway(const WebHttpResponseData& response) {
    if (response.Ret != 0) {
        // The address is entered in memory before it is tested; the file is written after the test
        // has passed, so a gateway that cannot be reached is not saved by this step.
        DynamicCfg.InitUpdateGateway(response.GetI("tag"), response.GetS("ip"),
                                     response.GetI("port"));
        std::weak_ptr<UpgradeMgr> weak = Weak();
        auto onResult = [weak](int result) {
            auto self = weak.lock();
            if (!self) return;
            if (result == 1) {
                self->SetGatewayFinished();
                self->WriteDynamicCfg();
                self->ChangeProgress("网络连接成功，正在加载场景", 95);
            } else {
                self->DynamicCfg.GatewayServer.Port = 0;
                // The failed test goes through the same counter as a failed request, so both kinds
                // share one limit.
                self->RequestGateway();
            }
        };
        StartOnRunner(
            NetTest(DynamicCfg.GatewayServer.Ip, DynamicCfg.GatewayServer.Port, onResult));
        return;
    }
    // The server can ask for a message instead of a retry; its button then quits the application.
    if (response.Code == "dialog") {
        std::weak_ptr<UpgradeMgr> weak = Weak();
        ShowPop(response.Msg, [weak] {
            if (weak.lock()) RunExit();
        });
        return;
    }
    DynamicCfg.GatewayServer.Port = 0;
    RequestGateway();
}

// The parameters are taken by value because they must live in the coroutine's frame: a reference
// to the gateway's address could change or dangle across the wait.
engine::Routine UpgradeMgr::NetTest(std::string ip, int port, std::function<void(int)> callback) {
    co_await engine::WaitForEndOfFrame();
    _l::l("开始网络连接测试:{0}:{1}=========", ip, port);
    // Called without co_await, so the main thread is held until the test returns; the wait above
    // lets the current frame finish first.
    const int result = TestConnect(ip, port, kNetTestConnectMillis);
    if (result == 1)
        _l::l("网络连接测试:{0}:{1},{2}==============成功", ip, port, true);
    else
        _l::l("网络连接测试:{0}:{1}===================================失败！！！！", ip, port);
    try {
        if (callback) callback(result);
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
    co_await engine::WaitForEndOfFrame();
}

void UpgradeMgr::Finished() {
    _l::l("加载完成,准备主场景");
    // This has to come before FinishPro starts, and FinishPro runs on the scheduler service
    // instead of GameMgr, so the stop does not reach it.
    GameMgr::Instance().StopAllRoutines();
    // Status 2 is the closed service, where the dialog offers the way out and the main scene must
    // not open.
    if (serverStatus == 2) return;
    std::weak_ptr<UpgradeMgr> weak = Weak();
    auto finish = [weak]() -> engine::Routine {
        // Holding the manager in the coroutine keeps it alive until FinishPro has ended.
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->FinishPro();
    };
    if (auto* scheduler = SchedulerMgr::Instance())
        scheduler->StartRoutine(finish);
    else
        engine::RoutineScheduler::Start(0, finish);
}

}  // namespace host
