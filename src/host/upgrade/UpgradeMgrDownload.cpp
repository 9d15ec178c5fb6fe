// UpgradeMgr, second half: the resource and installer downloads, the restart after an update,
// and the finishing routine that hands over to the login scene. Main thread only.

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <utility>

#include "engine/app/Time.h"
#include "engine/base/AsciiCase.h"
#include "engine/prefs/Prefs.h"
#include "host/config/AppMgr.h"
#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/resources/DownloadInstallerMgr.h"
#include "host/resources/DownloadMgr.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/upgrade/UpgradeMgr.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/PlainHttp.h"
#include "host/util/_c.h"

namespace host {

// Turns worker events into bar messages, dialogs and restarts, then takes the client to the login
// scene. Resource events go from StartResourceDownload through DownloadResHandleReRese to
// OnResourcesFinished, which stores the result before the host restarts. Installer events go from
// StartInstallerWorker to DownloadApkHandleReRese, which ends in the system installer. An error in
// either opens a dialog whose button retries. FinishPro is the other route: it loads the
// configuration, then verifies and loads the bundles listed here, in that order. Callbacks take a
// weak reference or a shared FinishState, so a late one finds valid memory.
std::vector<std::string> UpgradeMgr::CoreBundles(const std::string& skinTag) {
    std::vector<std::string> list = {
        "main/res/view/public_res.ab",
        "main/res/view/public_pfb.ab",
        "platform/res/audio_res.ab",
        "platform/res/font_res.ab",
        "platform/res/shaders_res.ab",
        "platform/res/view/base_res.ab",
        "platform/res/view/system_pfb.ab",
        "platform/res/view/system_res.ab",
        "scene/gamescene.ab",
        "scene/gameshakescene.ab",
        "scene/loginscene.ab",
        "scene/mainscene.ab",
        "modules/public_res.ab",
        "modules/public_pfb.ab",
        "skins/default/res/audio_res.ab",
        "skins/default/res/upgrade_res.ab",
        "skins/default/res/upgrade_pfb.ab",
        "skins/default/res/login_res.ab",
        "skins/default/res/login_pfb.ab",
        "upgrade/downloadlayer_res.ab",
        "upgrade/downloadlayer_pfb.ab",
        "script/configentity.ab",
        "script/frame.ab",
        "script/main.ab",
        "script/modules.ab",
        "script/platform.ab",
        "script/skins.ab",
        "script/games_slot.ab",
        "script/games_challenge.ab",
        "script/games_cave.ab",
        "script/games_hood.ab",
        "script/games_eliminate.ab",
    };
    // The tag is lowered before the comparison, so "Default" adds nothing, while "Red" adds five
    // paths such as "skins/red/res/login_res.ab". The default skin's bundles stay in the list in
    // both cases.
    const std::string skin = engine::AsciiLower(skinTag);
    if (skin != "default") {
        for (const char* tail : {"/res/audio_res.ab", "/res/upgrade_res.ab", "/res/upgrade_pfb.ab",
                                 "/res/login_res.ab", "/res/login_pfb.ab"})
            list.push_back("skins/" + skin + tail);
    }
    return list;
}

// Each file owns a slice of everyPro percent above a base of 10, and k is the part of that slice
// already done. With index 1 and everyPro 10, a download at 0.5 gives k = 0.4 and 10 + 10 + 4 =
// 24.
int UpgradeMgr::ResPercent(int index, int everyPro, DownloadEventType type, float progress) {
    double k = 0;
    switch (type) {
        case DownloadEventType::DOWNLOAD:
            k = 0.8 * static_cast<double>(progress);
            break;
        case DownloadEventType::DOWNLOAD_FINISHED:
            k = 0.8;
            break;
        case DownloadEventType::VERIFY_CRC:
            k = 0.9;
            break;
        case DownloadEventType::UNZIP:
            k = 0.95;
            break;
        case DownloadEventType::SINGLE_HANDLED:
            // A handled file fills its whole slice, which is where the next file's slice begins:
            // index 1 with everyPro 10 gives 30.
            return 10 + (index + 1) * everyPro;
        default:
            return -1;
    }
    // The cast drops the fraction: UNZIP for index 1 with everyPro 10 is 29.5 and shows as 29, so
    // the bar stays below the 30 of the handled file.
    return static_cast<int>(10.0 + static_cast<double>(index) * everyPro + everyPro * k);
}

// --- resource downloads --------------------------------------------------------------------

// The coroutines of this file build no callbacks themselves: GCC 12 mishandles the lifetime of
// lambda temporaries with captures inside coroutine bodies, so plain functions make them.

engine::Routine UpgradeMgr::BeginDown(std::string notice) {
    // This copy lives in the coroutine frame and keeps the instance alive while the routine is
    // suspended.
    auto keep = shared_from_this();
    co_await engine::WaitForEndOfFrame();
    StartResourceDownload();
    ShowNotice(notice);
    co_await engine::WaitForEndOfFrame();
}

void UpgradeMgr::StartResourceDownload() {
    std::weak_ptr<UpgradeMgr> weak = Weak();
    if (auto* downloader = DownloadMgr::Instance()) {
        downloader->download(
            [weak](const ResCfgData* cfgData, int index, DownloadEventType type, float progress) {
                if (auto self = weak.lock())
                    self->DownloadResHandleReRese(cfgData, index, type, progress);
            });
    } else {
        _l::e("BeginDown: no download worker");
    }
}

// The notice is shown only once the preference holds "0", which FinishPro writes after its first
// successful load. An absent value reads as "1" and counts as a first run.
void UpgradeMgr::ShowNotice(const std::string& notice) {
    if (notice.empty() || engine::Prefs::GetString(kFirstRunPref, "1") != "0") return;
    if (!DialogLayer) return;
    noticePending_ = true;
    std::weak_ptr<UpgradeMgr> weak = Weak();
    DialogLayer->ShowNotice(notice, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->noticePending_ = false;
        // The count tells whether the download is over, because OnResourcesFinished sets it to 0.
        // Pressed earlier, the button only clears noticePending_ and the finished download
        // restarts the host itself; pressed later, the button does the restart.
        if (self->subDownloadFileCount == 0) self->StartOnRunner(self->ShowResetAppTip());
    });
}

// Events fall into three groups: progress events choose a message and move the bar, error events
// open a retry dialog, and FINISHED closes the download. The index counts from 0, while resIndex
// is the number shown to the user and counts from 1.
void UpgradeMgr::DownloadResHandleReRese(const ResCfgData* cfgData, int index,
                                         DownloadEventType type, float progress) {
    resIndex = index + 1;
    _l::l("-------------------  index:{0},type:{1},progress:{2}  -------------------", index,
          DownloadEventTypeName(type), progress);
    // cfgData may be null, and the error dialogs then show an empty name between the brackets.
    const std::string name = cfgData ? cfgData->name : std::string();
    const char* message = nullptr;
    switch (type) {
        case DownloadEventType::DOWNLOAD:
            message = "正在加载资源中({0}/{1})";
            break;
        case DownloadEventType::DOWNLOAD_FINISHED:
            message = "资源加载完成({0}/{1})";
            break;
        case DownloadEventType::VERIFY_CRC:
            message = "正在验证资源中({0}/{1})";
            break;
        case DownloadEventType::UNZIP:
            message = "资源解压中({0}/{1})";
            break;
        case DownloadEventType::SINGLE_HANDLED:
            message = "资源处理完成({0}/{1})";
            break;
        case DownloadEventType::DOWNLOAD_ERROR:
            StartOnRunner(DownResError("加载", name));
            return;
        case DownloadEventType::CRC_ERROR:
            StartOnRunner(DownResError("验证", name));
            return;
        case DownloadEventType::UNZIP_ERROR:
            StartOnRunner(DownResError("解压", name));
            return;
        case DownloadEventType::FINISHED:
            OnResourcesFinished();
            return;
    }
    // Events without a message stop here. The five that have one are the same five for which
    // ResPercent returns a percent, so -1 does not reach the bar; a new event type has to be added
    // in both places.
    if (!message) return;
    ReportTransfer(index, type, progress);
    resProCount = ResPercent(index, resEveryPro, type, progress);
    // The pattern is picked at run time, so fmt cannot check it while compiling; fmt::runtime says
    // so. Every pattern must use only {0}, the file number, and {1}, the file count.
    ChangeProgress(fmt::format(fmt::runtime(message), resIndex, resCount), resProCount);
}

// Everything the next start reads has to be stored before the restart is scheduled, so the saving
// steps come first and the choice of who restarts comes last.
void UpgradeMgr::OnResourcesFinished() {
    if (auto* presenter = UpgradePresenter::Current()) presenter->Transfer("upgrade", "");
    transfer_ = TransferMeter();
    SetRate(2);
    ChangeProgress("全部资源处理完成", 100);
    if (!store_) store_ = std::make_unique<DynamicCfgStore>(FileUtils::Instance().WritablePath());
    // The configuration data is optional in the version answer; without the key, nothing is saved
    // over the stored one.
    if (versionResponseData.ContainsKey("cfgData"))
        store_->SaveCfgData(versionResponseData.GetS("cfgData"));
    CopyVersions(versionResponseData);
    const std::string resCrcText =
        FileUtils::Instance().ReadFile(FileUtils::Instance().WritablePath() + "res_crc.txt");
    // The checksum covers the text of res_crc.txt as it now stands on disk and is kept as a
    // decimal string. It is set before WriteDynamicCfg so that the same write includes it and the
    // copied versions.
    DynamicCfg.ResCrc = std::to_string(CrcUtil::Crc32(resCrcText));
    WriteDynamicCfg();
    _l::l("-  下载完成 this.isCfg:{0}, this.hasNotice:{1} -", true, hasNotice);
    // This must come before the countdown: the notice button's callback restarts the host only
    // when it finds 0 here.
    subDownloadFileCount = 0;
    // With the notice still open, the restart is left to its button. If the user has already
    // closed it, noticePending_ is false and the restart is started below, so just one of the two
    // paths runs.
    if (hasNotice && noticePending_ && DialogLayer) {
        // The notice's button (the user's or the countdown's) restarts the host.
        DialogLayer->BtnCountdown(3);
        return;
    }
    StartOnRunner(ShowResetAppTip());
}

// The wait lets the current frame finish before the resource managers are dropped. Both are
// disposed before the restart, so the restarted host does not go on with these instances.
engine::Routine UpgradeMgr::ShowResetAppTip() {
    auto keep = shared_from_this();
    co_await engine::WaitForEndOfFrame();
    ResourceDownloadMgr::Dispose();
    ResourceMgr::Dispose();
    RunRestart();
}

// Works out the bytes received from the worker's file list, not from a byte count in the event.
// The total is fixed at the first event of a download, and negative sizes count as 0 in both sums.
void UpgradeMgr::ReportTransfer(int index, DownloadEventType type, float progress) {
    const DownloadMgr* downloader = DownloadMgr::Instance();
    if (downloader == nullptr) return;
    const std::vector<ResCfgData>& files = downloader->resFiles();
    const double now = engine::Time::realtimeAsDouble();
    if (!transfer_.started()) {
        std::int64_t total = 0;
        for (const ResCfgData& file : files)
            total += std::max<std::int64_t>(file.size, 0);
        transfer_.Start(total, now);
    }
    // The bytes of the packages before this one, and the share of this one that arrived.
    std::int64_t done = 0;
    // The bound on files.size() keeps an index past the list from reading beyond it; the sum is
    // then that of all files.
    for (int i = 0; i < index && i < static_cast<int>(files.size()); ++i)
        done += std::max<std::int64_t>(files[static_cast<std::size_t>(i)].size, 0);
    if (index >= 0 && index < static_cast<int>(files.size())) {
        const double size = static_cast<double>(std::max<std::int64_t>(files[index].size, 0));
        // Only DOWNLOAD carries a partial share; later steps of a file mean all its bytes are
        // there. With sizes 100 and 300, index 1 and progress 0.5, done is 100 + 150 = 250.
        const double share =
            type == DownloadEventType::DOWNLOAD ? std::clamp(progress, 0.0f, 1.0f) : 1.0;
        done += static_cast<std::int64_t>(size * share);
    }
    transfer_.Update(done, now);
    // A few updates a second: a line per change would flood a log that is not a terminal.
    const bool step = type != DownloadEventType::DOWNLOAD || progress <= 0;
    // The meter above is updated on every event; only the display is limited. Step changes and the
    // start of a file pass at once, other progress at most once per quarter second, and a negative
    // transferShown_ lets the first one through.
    if (!step && transferShown_ >= 0 && now - transferShown_ < 0.25) return;
    transferShown_ = now;
    if (auto* presenter = UpgradePresenter::Current())
        presenter->Transfer("upgrade", transfer_.Text());
}

// Lenient by design of its two helpers: a missing key gives an empty text or 0, and so does an
// entry that is not an object, because find then returns end().
ResCfgData UpgradeMgr::ResEntry(const nlohmann::ordered_json& entry) {
    auto text = [&](const char* key) {
        auto it = entry.find(key);
        if (it == entry.end() || it->is_null()) return std::string();
        // A string is taken as it is, since dump() would put quotes around it; other values become
        // their JSON text, so 12 gives "12".
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    auto number = [&](const char* key) -> std::int64_t {
        auto it = entry.find(key);
        if (it == entry.end()) return 0;
        if (it->is_number_integer()) return it->get<std::int64_t>();
        // A fractional number loses its fraction, so 7.9 becomes 7. Null, booleans and nested
        // values fall through to 0.
        if (it->is_number()) return static_cast<std::int64_t>(it->get<double>());
        if (it->is_string()) return _c::ToLong(it->get<std::string>());
        return 0;
    };
    ResCfgData file;
    // The two parts are joined without a separator, so the slash between them must come from the
    // answer.
    file.urlPath = text("urlPath") + text("path");
    file.name = text("name");
    file.size = number("size");
    file.crc = number("crc");
    file.isCfg = static_cast<std::int32_t>(number("isCfg"));
    return file;
}

// The texts are taken by value because the coroutine frame must own them; references could dangle
// once the routine is suspended.
engine::Routine UpgradeMgr::DownResError(std::string typeStr, std::string resName) {
    auto keep = shared_from_this();
    ShowResError(typeStr, resName);
    co_await engine::WaitForEndOfFrame();
}

void UpgradeMgr::ShowResError(const std::string& typeStr, const std::string& resName) {
    std::weak_ptr<UpgradeMgr> weak = Weak();
    // The retry sends the version request again instead of repeating the one failed file, so the
    // new answer decides what happens next.
    ShowPop(typeStr + "资源[" + resName + "]异常，点击确定重试", [weak] {
        if (auto self = weak.lock()) self->RequestVersion();
    });
}

// Nothing changes until the dialog's button is pressed; it then calls DelCfgFile first and
// restarts the host second.
void UpgradeMgr::CfgError(const std::string& msg) {
    std::weak_ptr<UpgradeMgr> weak = Weak();
    ShowPop(msg, [weak] {
        auto self = weak.lock();
        if (!self) return;
        AppMgr::DelCfgFile();
        RunRestart();
    });
}

// --- installer download --------------------------------------------------------------------

void UpgradeMgr::DownloadInstaller(const nlohmann::ordered_json& installFile) {
    auto* worker = DownloadInstallerMgr::Instance();
    if (!worker) {
        _l::e("DownloadInstaller: no download worker");
        return;
    }
    // The busy test comes before installerFile_ is replaced, because that record belongs to the
    // download still running.
    if (!worker->isDownLoadFinished()) {
        RunToast("正在加载中");
        _l::l("正在下载中");
        return;
    }
    // The entry is kept in a member so that a retry after an error can start again without the
    // version answer.
    installerFile_ = ResEntry(installFile);
    installerFile_.isCfg = 0;
    PlainHttp::Warn("installer", installerFile_.urlPath);
    // Zero marks that no speed measurement has begun; the first DOWNLOAD event sets the real
    // start.
    startTicks = 0;
    ResetProgress();
    StartInstallerWorker();
    ChangeProgress("开始加载", 1);
    if (auto* dialog = DialogLayer.get()) {
        if (auto* button = dialog->BtnNoticeSure.get()) button->gameObject()->SetActive(false);
        if (auto* button = dialog->BtnNoticeOpen.get()) button->gameObject()->SetActive(false);
    }
}

// Shared by the first start and the retry of ShowApkError. It reads only installerFile_, which
// must be filled before the call.
void UpgradeMgr::StartInstallerWorker() {
    auto* worker = DownloadInstallerMgr::Instance();
    if (!worker) return;
    // Room for the installer (it is not unpacked) before its download starts, on every retry
    // too: the installer's download error dialog otherwise.
    if (!HasSpaceFor({installerFile_}, false)) {
        StartOnRunner(DownApkError("下载", installerFile_.name));
        return;
    }
    std::weak_ptr<UpgradeMgr> weak = Weak();
    // This call hands over the file and the event callback; the download itself begins with
    // start() below.
    worker->downloadRes(installerFile_.urlPath, installerFile_.name, installerFile_.size,
                        installerFile_.crc,
                        [weak](const ResCfgData& cfgData, DownloadEventType type, float progress,
                               std::int64_t bytes) {
                            if (auto self = weak.lock())
                                self->DownloadApkHandleReRese(cfgData, type, progress, bytes);
                        });
    if (!worker->start()) _l::e("DownloadInstaller: the download could not start");
}

void UpgradeMgr::DownloadApkHandleReRese(const ResCfgData& cfgData, DownloadEventType type,
                                         float progress, std::int64_t downloadBytes) {
    _l::l("-------------------  type:{0},progress:{1}  -------------------",
          DownloadEventTypeName(type), progress);
    switch (type) {
        case DownloadEventType::DOWNLOAD: {
            const int percent = static_cast<int>(progress * 100.0f);
            const std::int64_t now = MillisOfDay();
            // Never measure over 0 ms: the first event counts as 1 ms after the start.
            if (startTicks == 0) startTicks = now - 1;
            // With the default clock, which counts from midnight, a download that runs past
            // midnight gets a negative elapsed time, and the speed is then shown as 0.
            const std::int64_t elapsed = now - startTicks;
            std::int64_t speed = 0;
            // Bytes per millisecond times 1000 gives the average since the start, not the current
            // speed: 4,002,000 bytes in 2001 ms are 2,000,000 per second.
            if (elapsed > 0)
                speed = static_cast<std::int64_t>(static_cast<double>(downloadBytes) /
                                                  static_cast<double>(elapsed) * 1000.0);
            if (speed < 0) speed = 0;
            const std::string speedText = _c::ToNetSize(static_cast<float>(speed));
            _l::l("time:{0}, size:{1},speed:{2}", elapsed, downloadBytes, speedText);
            const float size = static_cast<float>(cfgData.size);
            // The pattern does not use {2}; the empty text holds that place so that the speed
            // stays argument 3. The received size is the file size times progress, while the speed
            // comes from downloadBytes.
            ChangeProgress(
                fmt::format("安装包下载中，{0}/{1}  -  {3}/S", _c::ToNetSize(size * progress),
                            _c::ToNetSize(size), "", speedText),
                percent);
            break;
        }
        case DownloadEventType::DOWNLOAD_FINISHED:
            ChangeProgress("安装包下载完成,100%", 100);
            break;
        case DownloadEventType::VERIFY_CRC:
            ChangeProgress("正在验证安装包", 100);
            break;
        case DownloadEventType::DOWNLOAD_ERROR:
            StartOnRunner(DownApkError("下载", cfgData.name));
            break;
        case DownloadEventType::CRC_ERROR:
            StartOnRunner(DownApkError("验证", cfgData.name));
            break;
        case DownloadEventType::FINISHED: {
            ChangeProgress("验证成功，开始安装", 100);
            // The installer is opened under the worker's fixed local name, not under the name from
            // the version answer.
            RunInstall(FileUtils::Instance().WritablePath() + DownloadInstallerMgr::kLocalName);
            break;
        }
        default:
            break;
    }
}

engine::Routine UpgradeMgr::DownApkError(std::string typeStr, std::string resName) {
    auto keep = shared_from_this();
    ShowApkError(typeStr, resName);
    co_await engine::WaitForEndOfFrame();
}

void UpgradeMgr::ShowApkError(const std::string& typeStr, const std::string& resName) {
    std::weak_ptr<UpgradeMgr> weak = Weak();
    // Unlike the resource retry, this one sends no version request: it clears the speed
    // measurement and the bar, then downloads the same installerFile_ again.
    ShowPop(typeStr + "安装包[" + resName + "]异常，点击确定重试", [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->startTicks = 0;
        self->ResetProgress();
        self->StartInstallerWorker();
    });
}

// --- hand-over -----------------------------------------------------------------------------

engine::Routine UpgradeMgr::FinishPro() {
    auto keep = shared_from_this();
    auto state = std::make_shared<FinishState>();

    engine::Routine loadCfg = LoadCfgStep(state);
    co_await std::move(loadCfg);
    // The flag is read only after LoadCfg has ended. The dialog's button restarts the host, so
    // this run of the routine stops here.
    if (state->cfgError) {
        CfgError("配置资源异常，请重新登录");
        co_return;
    }

    std::vector<std::string> list = CoreBundles(GamesCfgUtil::Instance().getSkinTag());
    // Names already in the core list are skipped, so no bundle is verified or loaded twice because
    // of this merge.
    for (const auto& name : ResourceDownloadMgr::Instance().GetNeedUpgradeRes())
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);

    VerifyStep(list, state);
    // Success or failure ends the wait, whichever callback comes first; the routine looks again
    // every 0.05 seconds.
    while (!state->success && !state->failure)
        co_await engine::WaitForSeconds(0.05f);
    if (!state->success) co_return;  // the screen keeps its last message
    if (state->result == VerifyAssetsBundleReturnType::DOWNLOAD) {
        if (auto* layer = UpgradeLayer.get()) layer->SetMsg("加载登录场景中");
    }

    LoadStep(list, state);
    while (!state->loaded)
        co_await engine::WaitForSeconds(0.05f);

    // Written only after the bundles are loaded, so a start that fails earlier still counts as a
    // first run.
    engine::Prefs::SetString(kFirstRunPref, "0");
    // The file is named after the database version: a DbVer of 12 gives "12.bytes" in the writable
    // folder.
    ResourceMgr::Instance().cacheConfigEntity(FileUtils::Instance().WritablePath() +
                                              std::to_string(DynamicCfg.DbVer) + ".bytes");
    co_await engine::WaitForSeconds(0.1f);
    engine::Routine loadScene = GameMgr::LoadScene("LoginScene", {}, {});
    co_await std::move(loadScene);
    co_await engine::NextFrame();
}

// A plain function that returns LoadCfg's routine for FinishPro to await. The callback holds its
// own share of the state, so setting the flag is valid even if FinishPro has gone.
engine::Routine UpgradeMgr::LoadCfgStep(std::shared_ptr<FinishState> state) {
    return ResourceDownloadMgr::Instance().LoadCfg({}, [state] { state->cfgError = true; });
}

void UpgradeMgr::VerifyStep(const std::vector<std::string>& list,
                            std::shared_ptr<FinishState> state) {
    std::weak_ptr<UpgradeMgr> weak = Weak();
    ResourceDownloadMgr::Instance().VerifyAndDownloadAssetsBundle(
        list,
        [state](VerifyAssetsBundleReturnType type) {
            // The result is set in the same callback as the success flag, so FinishPro, resumed
            // later on the main thread, reads both together.
            state->success = true;
            state->result = type;
        },
        [state](const std::string& error) {
            _l::e("FinishPro: bundles failed {0}", error);
            state->failure = true;
        },
        [weak] {
            if (auto self = weak.lock()) self->ResetProgress();
        },
        [weak](const std::string& error) {
            if (auto self = weak.lock()) self->CfgError(error);
        },
        [weak](int index, int count, float fraction, const std::string& speed) {
            auto self = weak.lock();
            if (!self) return;
            // The layer is looked up at each report, because the screen may have gone since the
            // download began.
            if (auto* layer = self->UpgradeLayer.get())
                layer->updateUi(index, count, fraction, speed);
        });
}

void UpgradeMgr::LoadStep(const std::vector<std::string>& list,
                          std::shared_ptr<FinishState> state) {
    _l::time("load ab", "start");
    ResourceMgr::Instance().LoadBundlesAsync(list, {}, [state] {
        // This flag alone ends FinishPro's second wait; the login scene is not opened before it is
        // set.
        state->loaded = true;
        _l::time("load ab", "end");
    });
}

}  // namespace host
