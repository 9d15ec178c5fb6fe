/*
 * Decides whether the copy of a content bundle at hand matches the server's standard manifest, and
 * downloads those that do not. LoadCfg fills three maps (packaged, downloaded, standard),
 * NeedUpgrade compares CRC texts across them, and VerifyAndDownloadAssetsBundle queues the
 * outdated bundles for DownloadRoutine, which fetches, checks and records them one at a time. The
 * queue doubles as the busy flag: while it holds anything, a run is in progress. Raising run_
 * makes an older routine stop at its next check. Outside FileSystem mode the maps must be loaded
 * before the decisions mean anything.
 */
#include "host/resources/ResourceDownloadMgr.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/routine/RoutineScheduler.h"
#include "host/core/GameMgr.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/_l.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ScriptEventHook.h"
#include "host/util/CEnc.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileDownload.h"
#include "host/util/FileUtils.h"
#include "host/util/LocalTime.h"
#include "host/util/PlainHttp.h"
#include "host/util/_c.h"

namespace host {
namespace {

// Shared ownership matters here: routines hold their own pointer to the instance, so it can
// outlive its place in this slot after Dispose.
std::shared_ptr<ResourceDownloadMgr>& Slot() {
    static std::shared_ptr<ResourceDownloadMgr> instance;
    return instance;
}

// Kept apart from the instance, so hooks stay set across Dispose and the creation of the next
// instance.
ResourceDownloadMgr::Hooks& CurrentHooks() {
    static ResourceDownloadMgr::Hooks hooks;
    return hooks;
}

const std::string& ResourceMode() {
    return GameMgr::RunModeData().ResourceMode;
}
bool IsFileSystem() {
    return ResourceMode() == "FileSystem";
}
bool IsStreamingAssets() {
    return ResourceMode() == "StreamingAssetsSystem";
}
bool IsDeploy() {
    return GameMgr::RunModeData().Entrance == "Deploy";
}

// The value starts again at 0 at midnight, so a difference taken across midnight is negative;
// SpeedText allows for that.
std::int64_t MillisOfDay() {
    const auto& clock = CurrentHooks().millisOfDay;
    return clock ? clock() : LocalTime::Now().MillisOfDay();
}

// Without a hook the result is empty, which equals no CRC text, so LoadCfg then refuses a
// non-empty res_crc.txt.
std::string StoredResCrc() {
    const auto& source = CurrentHooks().storedResCrc;
    return source ? source() : std::string();
}

// The CRC-32 that a record's text names, or -1 (matching no file) when it names none. The text
// is compared as a download run compares it: only the digits std::to_string gives for a 32-bit
// value count ("0123" and "+5" name none).
std::int64_t RecordedCrc(const std::string& text) {
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "123456" gives 123456. "12a" is refused because parsing stops before the end, "4294967296"
    // because it passes 32 bits, and "0123" because 123 prints differently.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > std::int64_t{UINT32_MAX} || std::to_string(value) != text) {
        return -1;
    }
    return value;
}

void LogRefusedName(const char* manifest, const std::string& name) {
    if (!name.empty())
        _l::e("{0}: the file name [{1}] leaves the resource folder; the manifest is refused",
              manifest, name);
}

std::string DownloadRecordPath() {
    return FileUtils::Instance().WritablePath() + ResManifest::kDownloadRecord;
}

}  // namespace

void ResourceDownloadMgr::SetHooks(Hooks hooks) {
    CurrentHooks() = std::move(hooks);
}

ResourceDownloadMgr::Hooks ResourceDownloadMgr::GetHooks() {
    return CurrentHooks();
}

ResourceDownloadMgr& ResourceDownloadMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // The teardown step is registered along with the new instance, so one created after an
        // earlier Dispose is registered again.
        slot = std::make_shared<ResourceDownloadMgr>();
        GameMgr::SetTeardownStep(TeardownStep::ResourceDownloadMgr,
                                 [] { ResourceDownloadMgr::Dispose(); });
    }
    return *slot;
}

void ResourceDownloadMgr::Dispose() {
    auto& slot = Slot();
    if (!slot) return;
    // The slot is emptied before the old instance is shut down, and this local pointer keeps that
    // instance alive until the function returns.
    std::shared_ptr<ResourceDownloadMgr> old = std::move(slot);
    slot.reset();
    ++old->run_;  // a routine of the old instance that still runs stops at its next step
    old->readyDownResFiles_.clear();
    if (old->routine_.valid()) engine::RoutineScheduler::Stop(old->routine_);
}

// In Deploy mode the callbacks receive an empty string; otherwise "ui.ab" becomes "[ui.ab]".
std::string ResourceDownloadMgr::ScriptName(const std::string& abName) const {
    return IsDeploy() ? std::string() : "[" + abName + "]";
}

// --- loading the manifests ---------------------------------------------------------------------

engine::Routine ResourceDownloadMgr::LoadCfg(std::function<void()> finish,
                                             std::function<void()> error) {
    // The routine takes a shared pointer, not a bare this, so the object still exists when the
    // routine resumes after a wait.
    return LoadCfgRoutine(shared_from_this(), std::move(finish), std::move(error));
}

// Loads in a fixed order: packaged manifest, download record, standard manifest. A path that runs
// to its end calls either finish or error, not both. Maps filled by earlier steps stay filled when
// a later step fails.
engine::Routine ResourceDownloadMgr::LoadCfgRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                                    std::function<void()> finish,
                                                    std::function<void()> error) {
    // In this mode no manifest is read and the three maps stay as they are.
    if (IsFileSystem()) {
        CallSafely("ResourceDownloadMgr", finish);
        co_return;
    }
    FileUtils& files = FileUtils::Instance();

    _l::l("加载安装包资源配置文件");
    const std::string packageUrl = "file://" + files.PackagedPath() + ResManifest::kPackageManifest;
    bool failed = false;
    co_await FileUtils::onloadData(
        packageUrl, FileUtils::BytesHandler([&](const std::string&, const FileUtils::Bytes& data) {
            // The handler gets the bytes as const, while decoding works in place, so it needs its
            // own copy.
            FileUtils::Bytes bytes = data;
            CEnc::Dec(bytes);
            const ResManifest::ResList list = ResManifest::ParseResList(_c::ToStr(bytes));
            // Empty text or JSON null matches neither branch: the packaged map stays as it was and
            // loading goes on.
            if (list.kind == ResManifest::ListKind::Records) {
                self->packetConstResDatas_ = DynamicResMap(list.records);
            } else if (list.kind == ResManifest::ListKind::Invalid) {
                // A package manifest that does not parse cannot be trusted for anything.
                _l::e("constRes.dat 类型转换异常");
                LogRefusedName(ResManifest::kPackageManifest, list.refusedName);
                failed = true;
            }
        }),
        [&] { failed = true; });
    // The handlers cannot end this routine themselves; they leave their verdict in the flag, which
    // is read once the wait is over.
    if (failed) {
        CallSafely("ResourceDownloadMgr", error);
        co_return;
    }
    _l::l("安装包资源配置数量:{0}", self->packetConstResDatas_.size());
    _l::l("安装包资源配置内容:{0}", ResManifest::WriteResList(self->packetConstResDatas_));

    _l::l("加载已下载的资源配置");
    const std::string recordUrl = "file://" + DownloadRecordPath();
    // The handlers are locals rather than temporaries of the co_await expression: GCC 12
    // mishandles closure temporaries that live across a suspension.
    const FileUtils::TextHandler readRecord = [&](const std::string& text) {
        if (text.empty()) return;
        const ResManifest::ResList list = ResManifest::ParseResList(text);
        if (list.kind == ResManifest::ListKind::Records) {
            self->downloadResDatas_ = DynamicResMap(list.records);
        } else if (list.kind == ResManifest::ListKind::Invalid) {
            // The record is rewritten atomically, so this is damage from outside; the bundles
            // it named are then downloaded again rather than trusted.
            _l::e("downloadRes.dat 类型转换异常");
            LogRefusedName(ResManifest::kDownloadRecord, list.refusedName);
        }
    };
    // A missing record is only logged and does not set the failure flag: it simply means that no
    // downloaded bundles are known, and loading continues.
    const FileUtils::FailHandler noRecord = [&] { _l::l("未发现动态资源文件：" + recordUrl); };
    co_await FileUtils::onloadData(recordUrl, readRecord, noRecord);
    _l::l("已下载的资源配置数量:{0}", self->downloadResDatas_.size());
    _l::l("已下载的资源配置内容:{0}", ResManifest::WriteResList(self->downloadResDatas_));

    _l::l("加载服务端标准资源配置");
    const std::string text = files.ReadFile(files.WritablePath() + ResManifest::kStandardManifest);
    // Empty text ends in finish, not error, with standardResDatas_ left as it was.
    // StreamingAssetsSystem mode does not consult that map; in the other mode a bundle absent from
    // it is judged Unknown.
    if (text.empty()) {
        _l::e("res_crc.txt内容为空");
        CallSafely("ResourceDownloadMgr", finish);
        co_return;
    }
    const std::string stored = StoredResCrc();
    const std::string computed = ResManifest::CrcText(text);
    // Compared before parsing, so a text that differs from the stored CRC contributes neither a
    // domain nor records.
    if (computed != stored) {
        _l::e("res_crc.txt Crc验证失败,server:{0},client:{1}", stored, computed);
        CallSafely("ResourceDownloadMgr", error);
        co_return;
    }
    std::string refused;
    const std::optional<ResCrcTempData> manifest = ResManifest::ParseResCrc(text, &refused);
    if (!manifest) {
        // One bad entry refuses the whole manifest, as a damaged one is.
        _l::e("res_crc.txt 类型转换异常");
        LogRefusedName(ResManifest::kStandardManifest, refused);
        CallSafely("ResourceDownloadMgr", error);
        co_return;
    }
    // The domain and the standard map are set only after both the CRC test and the parse have
    // passed, so they come from the same manifest.
    self->domain_ = manifest->domain;
    PlainHttp::Warn("content", self->domain_);
    self->standardResDatas_ = DynamicResMap(ResManifest::ToDynamicResData(*manifest));
    _l::l("服务端标准资源配置数量:{0}", self->standardResDatas_.size());
    _l::l("服务端标准资源配置内容:{0}",
          LogExcerpt(ResManifest::WriteResList(self->standardResDatas_)));
    CallSafely("ResourceDownloadMgr", finish);
    // finish has already run by now; a routine that awaits this one resumes later than that
    // callback.
    co_await engine::WaitForEndOfFrame();
}

// --- decisions ----------------------------------------------------------------------------------

UpgradeNeed ResourceDownloadMgr::NeedUpgrade(const std::string& abName) {
    std::optional<DynamicResData> ignored;
    return NeedUpgrade(abName, ignored);
}

// The downloaded copy is judged first, and the packaged one only when no download is recorded.
// With standard "20", downloaded "10" and packaged "20" the answer is Download, until
// GetNeedUpgradeRes drops the old record and the packaged copy counts again. resData is empty for
// Unknown, the packaged record in StreamingAssetsSystem mode and the standard record otherwise.
UpgradeNeed ResourceDownloadMgr::NeedUpgrade(const std::string& abName,
                                             std::optional<DynamicResData>& resData) {
    resData.reset();
    if (IsStreamingAssets()) {
        if (const DynamicResData* packaged = packetConstResDatas_.Find(abName)) {
            resData = *packaged;
            return UpgradeNeed::UseLocal;
        }
        _l::e("资源{0}不存在,请重新编译", abName);
        return UpgradeNeed::Unknown;
    }
    const DynamicResData* standard = standardResDatas_.Find(abName);
    if (!standard) {
        _l::e("NeedUpgrade ab资源版本中未定义:{0}", abName);
        const std::string shown = IsDeploy() ? std::string() : abName;
        std::string msg;
        try {
            msg = fmt::format("资源{}加载异常，请重试", shown);
        } catch (const std::exception&) {
            msg = "资源加载异常，请重试";
        }
        // The script side is told from here, so any caller that merely asks about an undefined
        // bundle also raises this event.
        ScriptEventHook::Call2Lua("abDownloadError", {{"msg", msg}});
        return UpgradeNeed::Unknown;
    }
    // Set before the comparison, so the caller gets the server's record for UseLocal as well as
    // for Download.
    resData = *standard;
    if (const DynamicResData* downloaded = downloadResDatas_.Find(abName)) {
        if (downloaded->Crc == standard->Crc) return UpgradeNeed::UseLocal;
        _l::l("资源:{0},服务端 crc:{1},本地 crc:{2}", abName, standard->Crc, downloaded->Crc);
        return UpgradeNeed::Download;
    }
    if (const DynamicResData* packaged = packetConstResDatas_.Find(abName)) {
        if (packaged->Crc == standard->Crc) return UpgradeNeed::UseLocal;
        _l::l("资源:{0},服务端 crc:{1},安装包内 crc:{2}", abName, standard->Crc, packaged->Crc);
        return UpgradeNeed::Download;
    }
    _l::l("安装包内未找到资源:{0}", abName);
    return UpgradeNeed::Download;
}

// Finds downloaded bundles that differ from the standard and also exist in the package. Where the
// packaged copy already equals the standard, the download is discarded and the name left out; the
// names returned are those for which neither copy is current.
std::vector<std::string> ResourceDownloadMgr::GetNeedUpgradeRes() {
    std::vector<std::string> stale;
    for (const DynamicResData& downloaded : downloadResDatas_) {
        const DynamicResData* standard = standardResDatas_.Find(downloaded.Name);
        if (standard && standard->Crc != downloaded.Crc &&
            packetConstResDatas_.Contains(downloaded.Name)) {
            stale.push_back(downloaded.Name);
        }
    }
    bool removed = false;
    FileUtils& files = FileUtils::Instance();
    // Walks backwards so that erasing entry i does not shift the entries still to be visited.
    for (std::size_t i = stale.size(); i-- > 0;) {
        const std::string name = stale[i];
        // Neither lookup can fail: the first loop took only names present in both maps, and this
        // loop changes only the downloaded map.
        const DynamicResData* standard = standardResDatas_.Find(name);
        const DynamicResData* packaged = packetConstResDatas_.Find(name);
        if (standard->Crc != packaged->Crc) continue;
        _l::w("服务端标准资源[{1}]和安装包内资源[{2}]一致,移除过时下载资源:{0}", name,
              standard->Crc, packaged->Crc);
        // A reference into the downloaded map, so the record may be removed only after its last
        // use below.
        const std::string& resName = downloadResDatas_.Find(name)->ResName;
        const std::optional<std::string> file =
            BundleFileName::CheckedFilePath(files.WritablePath(), resName);
        stale.erase(stale.begin() + static_cast<std::ptrdiff_t>(i));
        // Without a checked path only the record goes; nothing is deleted outside the resource
        // folder.
        if (file) {
            files.DelFile(*file);
        } else {
            _l::e("GetNeedUpgradeRes keeps the file [{0}]: it leaves the resource folder", resName);
        }
        downloadResDatas_.Remove(name);
        removed = true;
    }
    // The record file is rewritten once after the loop, not once for each removed bundle.
    if (removed) {
        _l::l("Remove DynamicRes:" + DownloadRecordPath());
        SaveDownloadCfg();
    }
    return stale;
}

// Chooses which copy gets loaded, without comparing CRCs: a downloaded copy wins over the packaged
// one even if it is outdated, so NeedUpgrade has to be asked separately. root is set only when a
// record is returned. The pointer leads into one of the maps and must not be kept across a change
// to that map.
const DynamicResData* ResourceDownloadMgr::RealFileRecord(const std::string& abName,
                                                          std::string& root) {
    if (IsFileSystem()) return nullptr;
    FileUtils& files = FileUtils::Instance();
    if (IsStreamingAssets()) {
        if (const DynamicResData* packaged = packetConstResDatas_.Find(abName)) {
            root = files.PackagedPath();
            return packaged;
        }
        _l::e("资源{0}不存在,请重新编译", abName);
        return nullptr;
    }
    if (!standardResDatas_.Contains(abName)) {
        _l::e("ab资源版本中未定义:{0}", abName);
        return nullptr;
    }
    if (const DynamicResData* downloaded = downloadResDatas_.Find(abName)) {
        root = files.WritablePath();
        return downloaded;
    }
    if (const DynamicResData* packaged = packetConstResDatas_.Find(abName)) {
        root = files.PackagedPath();
        return packaged;
    }
    return nullptr;
}

std::string ResourceDownloadMgr::GetRealFilePath(const std::string& abName) {
    std::string root;
    const DynamicResData* record = RealFileRecord(abName, root);
    return record ? BundleFileName::FilePath(root, record->ResName) : "";
}

// Two different answers for trouble: nothing when there is no file record, and -1 when the record
// exists but its CRC text is not a plain 32-bit number.
std::optional<std::int64_t> ResourceDownloadMgr::GetRealFileCrc(const std::string& abName) {
    std::string root;
    const DynamicResData* record = RealFileRecord(abName, root);
    if (!record) return std::nullopt;
    return RecordedCrc(record->Crc);
}

std::shared_ptr<engine::AssetBundle> ResourceDownloadMgr::LoadCheckedBundle(
    const std::string& abName) {
    std::string root;
    const DynamicResData* record = RealFileRecord(abName, root);
    if (!record) {
        _l::e("LoadCheckedBundle: no file for {0}", abName);
        return nullptr;
    }
    // The recorded CRC goes along with the path as the expected value; an unusable CRC text
    // arrives as -1, which no CRC-32 equals.
    return engine::AssetBundle::LoadFromFile(BundleFileName::FilePath(root, record->ResName),
                                             BundleFileName::kPrefixSize, RecordedCrc(record->Crc));
}

// Adds the sizes of the bundles judged Download. It goes through NeedUpgrade, so an undefined name
// adds nothing but still raises the script event, and a name listed twice counts twice.
int ResourceDownloadMgr::CalNeedDownloadSize(const std::vector<std::string>& assetsBundleNames) {
    std::int64_t total = 0;
    for (const std::string& name : assetsBundleNames) {
        std::optional<DynamicResData> record;
        if (NeedUpgrade(name, record) == UpgradeNeed::Download && record) total += record->Size;
    }
    // Summed in 64 bits and clamped at the end: two bundles of 1500000000 bytes make 3000000000,
    // returned as 2147483647.
    return static_cast<int>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX));
}

// --- download runs ------------------------------------------------------------------------------

void ResourceDownloadMgr::ClearQueue() {
    readyDownResFiles_.clear();
}

// Raising run_ invalidates a routine that is waiting; clearing the queue lets a new run start. The
// remembered names and callbacks stay, and ReverifyAssetsBundle relies on that.
void ResourceDownloadMgr::Reset() {
    ++run_;
    ClearQueue();
}

void ResourceDownloadMgr::ReverifyAssetsBundle() {
    // Must come first: with a filled queue the call below would take its busy branch instead of
    // starting over.
    Reset();
    // Taken as copies, since the call below overwrites the members they come from.
    const std::vector<std::string> names = readyVerifyAssetsBundleNames_;
    const CompleteAction complete = downloadComplete_;
    const FailAction fail = failComplete_;
    VerifyAndDownloadAssetsBundle(names, complete, fail);
}

void ResourceDownloadMgr::VerifyAndDownloadAssetsBundle(
    const std::vector<std::string>& assetsBundleNames, CompleteAction complete,
    FailAction failAction, StartAction startDownload, ErrorAction downloadErrorAction,
    ProgressAction downloadProgress) {
    if (IsFileSystem()) {
        CallSafely("ResourceDownloadMgr", complete, VerifyAssetsBundleReturnType::NONE);
        return;
    }
    // A request made during a run is not queued for later. If one of its bundles needs a download,
    // it is logged and dropped without calling any of the callbacks; otherwise it completes at
    // once and the active run goes on undisturbed.
    if (!readyDownResFiles_.empty()) {
        for (const std::string& name : assetsBundleNames) {
            if (NeedUpgrade(name) == UpgradeNeed::Download) {
                _l::e(
                    "===================当前有资源正在下载中，请检查代码是否存在异常"
                    "=========================");
                return;
            }
        }
        _l::l("VerifyAssetsBundle Finished.=====");
        CallSafely("ResourceDownloadMgr", complete, VerifyAssetsBundleReturnType::FINISH);
        return;
    }

    // From here the remembered callbacks, names and counters belong to the new run; a routine
    // started under an older number finds the mismatch and ends.
    ++run_;
    downloadComplete_ = std::move(complete);
    failComplete_ = std::move(failAction);
    readyVerifyAssetsBundleNames_ = assetsBundleNames;
    m_downloadErrorAction_ = std::move(downloadErrorAction);
    m_downloadProgress_ = std::move(downloadProgress);
    downIndex_ = 0;
    downTotalSize_ = 0;
    ClearQueue();
    for (const std::string& name : assetsBundleNames) {
        std::optional<DynamicResData> record;
        const UpgradeNeed need = NeedUpgrade(name, record);
        // The queued copy is the server's record, so its Crc, Path and Size are what the download
        // is checked and counted against. Names are not made unique: one given twice is queued
        // twice.
        if (need == UpgradeNeed::Download && record) {
            readyDownResFiles_.push_back(*record);
        } else if (need == UpgradeNeed::Unknown) {
            // Nothing of this run is downloaded; the queue is dropped so that a later run is
            // not refused as "in progress".
            ClearQueue();
            // Copied first, because the callback may start a new run, which would replace the
            // member while it is being called. The same is done with the completion callback.
            const FailAction fail = failComplete_;
            CallSafely("ResourceDownloadMgr", fail, ScriptName(name));
            return;
        }
    }
    if (readyDownResFiles_.empty()) {
        _l::l("VerifyAssetsBundle Finished.");
        const CompleteAction done = downloadComplete_;
        CallSafely("ResourceDownloadMgr", done, VerifyAssetsBundleReturnType::FINISH);
        return;
    }

    _l::l("=========================开始下载资源=========================");
    _l::time("download resource", "begin");
    if (startDownload) {
        CallSafely("ResourceDownloadMgr", startDownload);
    } else {
        CallSafely("ResourceDownloadMgr", CurrentHooks().showUi);
    }
    // Totalled after the start callback, which may have reset or changed the queue.
    downTotalSize_ = 0;
    for (const DynamicResData& record : readyDownResFiles_)
        downTotalSize_ += record.Size;
    downingSize_ = 0;
    _l::l("下载文件数:{0},大小:{1}", readyDownResFiles_.size(),
          _c::ToNetSize(static_cast<float>(downTotalSize_)));
    if (readyDownResFiles_.empty()) return;  // a callback above reset the run
    // The run number is passed by value and identifies this routine for its whole life, while run_
    // itself moves on.
    engine::Routine routine = DownloadRoutine(shared_from_this(), run_);
    const auto& start = CurrentHooks().startRoutine;
    // A start hook takes the place of the scheduler. Either way the handle is kept so that Dispose
    // can stop the routine.
    routine_ = start ? start(std::move(routine))
                     : engine::RoutineScheduler::Start(0, std::move(routine), "DownloadResFile");
}

engine::Routine ResourceDownloadMgr::VerifyAssetsBundle(std::string assetsBundleName) {
    return VerifyRoutine(shared_from_this(), std::move(assetsBundleName));
}

// Lets another routine wait for a single bundle. It ends without a download when the bundle is
// current or unknown.
engine::Routine ResourceDownloadMgr::VerifyRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                                   std::string name) {
    // One download at a time: a running run keeps its queue; this bundle waits for it (and may
    // well be current afterwards).
    while (!self->readyDownResFiles_.empty())
        co_await engine::NextFrame();
    // Dispose empties the queue and thereby ends the wait above; without this test an instance
    // that has left the slot would start a download.
    if (Slot() != self) co_return;  // disposed meanwhile
    ++self->run_;
    self->downIndex_ = 0;
    self->ClearQueue();
    std::optional<DynamicResData> record;
    if (self->NeedUpgrade(name, record) != UpgradeNeed::Download || !record) co_return;
    self->readyDownResFiles_.push_back(*record);
    self->downTotalSize_ = record->Size;
    self->downingSize_ = 0;
    _l::time("download resource", "begin");
    // Awaited here rather than handed to the scheduler, so the awaiting caller resumes once the
    // download is over; routine_ is not set on this path.
    co_await DownloadRoutine(self, self->run_);
}

// Handles one file, then awaits itself for the next. downIndex_ is raised early, so during a
// download it is both the one-based number shown as "1/3" and the zero-based index of the
// following file.
engine::Routine ResourceDownloadMgr::DownloadRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                                     std::uint64_t run) {
    ResourceDownloadMgr& mgr = *self;
    auto current = [&] { return mgr.run_ == run; };
    if (!current() || mgr.downIndex_ < 0 ||
        mgr.downIndex_ >= static_cast<int>(mgr.readyDownResFiles_.size())) {
        co_return;
    }
    // A copy, because the queue may be cleared while this routine waits and the progress handler
    // still uses the record.
    const DynamicResData record = mgr.readyDownResFiles_[static_cast<std::size_t>(mgr.downIndex_)];
    // Starting one millisecond early makes a reading within the same millisecond count as 1
    // elapsed, not 0.
    mgr.startTicks_ = MillisOfDay() - 1;
    ++mgr.downIndex_;

    FileUtils& files = FileUtils::Instance();
    const std::string url = BundleFileName::DownloadUrl(mgr.domain_, record.Path, record.ResName);
    const std::optional<std::string> checked =
        BundleFileName::CheckedFilePath(files.WritablePath(), record.ResName);
    if (!checked) {
        // Nothing is written or recorded for a file name that leaves the resource folder.
        _l::e("ab:{0}, the file name [{1}] leaves the resource folder", record.Name,
              record.ResName);
        mgr.ClearQueue();
        mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::DOWNLOAD_ERROR, 0, 0);
        co_return;
    }
    const std::string localFile = *checked;
    _l::l("Download Resource, name:{0},url:{1},file name:{2}", record.Name, url, localFile);

    DownloadOutcome outcome;
    co_await FileDownload::Run(
        url, localFile, 30, 100,
        [&](int, float progress, std::uint64_t bytes) {
            // Finished files plus the share of the current one: with 3000 bytes done and a
            // 2000-byte file at 0.5, this is 4000; of a total of 10000 that reports 0.4.
            mgr.downingProgressSize_ =
                mgr.downingSize_ + static_cast<std::int64_t>(progress * record.Size);
            // A total of 0, as when the manifest gives no sizes, would divide by zero, so the
            // current file's own progress is reported instead.
            const float fraction =
                mgr.downTotalSize_ > 0
                    ? static_cast<float>(static_cast<double>(mgr.downingProgressSize_) /
                                         static_cast<double>(mgr.downTotalSize_))
                    : progress;
            mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::DOWNLOAD, fraction,
                               static_cast<std::int64_t>(bytes));
        },
        current, outcome);
    // A reset run ends silently here, with neither the failure nor the completion callback.
    if (!current()) co_return;  // the run was reset meanwhile (the request is released)
    if (!outcome.ok) {
        _l::e(outcome.error + outcome.Tag());
        // The queue goes first, so that a failure callback may start a new run.
        mgr.ClearQueue();
        mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::DOWNLOAD_ERROR,
                           static_cast<float>(outcome.code), 0);
        co_return;
    }

    mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::DOWNLOAD_FINISHED, -1, 0);
    // Computed from the file on disk and compared as text. On a mismatch nothing is recorded, so
    // NeedUpgrade goes on answering Download for this bundle.
    const std::string crc = std::to_string(CrcUtil::Crc32File(localFile));
    if (crc != record.Crc) {
        _l::e("ab:{2}, client:[{0}] != server:[{1}]", crc, record.Crc, record.Name);
        mgr.ClearQueue();
        mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::DOWNLOAD_ERROR, 0, 0);
        co_return;
    }

    // Recorded after each file, not at the end of the run: if the third of five files fails, the
    // first two are kept and a later run queues only the rest.
    mgr.SaveDownloadCfg(record);
    mgr.downingSize_ += record.Size;
    if (!current()) co_return;
    // With three files downIndex_ is 1 after the first, so the run goes on, and 3 after the last,
    // so it falls through to the end.
    if (mgr.downIndex_ < static_cast<int>(mgr.readyDownResFiles_.size())) {
        co_await DownloadRoutine(self, run);
        co_return;
    }
    _l::l("=========================资源下载完成=========================");
    _l::time("download resource", "finished");
    // Sent before the completion callback, so the download UI is already told to hide when that
    // callback opens something else.
    mgr.ProgressHandle(record, mgr.downIndex_, DownloadEventType::FINISHED, 0, 0);
    // The queue goes before `complete`, so that the callback may start the next run.
    mgr.ClearQueue();
    const CompleteAction complete = mgr.downloadComplete_;
    CallSafely("ResourceDownloadMgr", complete, VerifyAssetsBundleReturnType::DOWNLOAD);
}

// --- progress and records -----------------------------------------------------------------------

std::string ResourceDownloadMgr::SpeedText(std::int64_t downloadBytes, std::int64_t elapsedMillis) {
    // 300000 bytes in 1500 ms give 200000 per second. Zero or negative elapsed time skips the
    // division, and results below 1024 are raised to 1024, so the text does not drop to nothing.
    std::int64_t speed = 0;
    if (elapsedMillis > 0) speed = downloadBytes * 1000 / elapsedMillis;
    if (speed <= 1024) speed = 1024;
    return _c::ToNetSize(static_cast<int>(std::min<std::int64_t>(speed, INT32_MAX)));
}

// Turns a routine's events into callbacks. A progress action given by the caller replaces the UI
// hook, so a step is reported to one of them and not to both. DOWNLOAD_FINISHED has no handling of
// its own and ends in the default branch.
void ResourceDownloadMgr::ProgressHandle(const DynamicResData& cfgData, int index,
                                         DownloadEventType type, float progress,
                                         std::int64_t downloadBytes) {
    const Hooks& hooks = CurrentHooks();
    switch (type) {
        case DownloadEventType::DOWNLOAD: {
            lastSpeed_ = SpeedText(downloadBytes, MillisOfDay() - startTicks_);
            const int count = static_cast<int>(readyDownResFiles_.size());
            _l::l("type:{0},{2}/{3},pro:{1},speed:{4},{5}/{6}", DownloadEventTypeName(type),
                  progress, index, count, lastSpeed_, downingProgressSize_, downTotalSize_);
            if (m_downloadProgress_) {
                const ProgressAction action = m_downloadProgress_;
                CallSafely("ResourceDownloadMgr", action, static_cast<int>(downingProgressSize_),
                           static_cast<int>(downTotalSize_), progress, lastSpeed_);
            } else {
                CallSafely("ResourceDownloadMgr", hooks.updateUi, index, count, progress,
                           lastSpeed_);
            }
            break;
        }
        case DownloadEventType::DOWNLOAD_ERROR: {
            const FailAction fail = failComplete_;
            // The failure callback runs before the message is shown. DownloadRoutine has emptied
            // the queue by then, so the callback finds no run in progress.
            CallSafely("ResourceDownloadMgr", fail, ScriptName(cfgData.Name));
            std::string message;
            try {
                message =
                    fmt::format("资源[{}]下载异常，请检查网络环境或点击确定重试", cfgData.Name);
            } catch (const std::exception&) {
                message = "资源下载异常，请检查网络环境或点击确定重试";
            }
            if (m_downloadProgress_) {
                const ErrorAction action = m_downloadErrorAction_;
                CallSafely("ResourceDownloadMgr", action, message);
            } else {
                CallSafely("ResourceDownloadMgr", hooks.uiError, message);
            }
            break;
        }
        case DownloadEventType::FINISHED:
            // Hides the UI only when the caller gave no progress action, matching the choice made
            // for progress reports.
            if (!m_downloadProgress_) CallSafely("ResourceDownloadMgr", hooks.hideUi);
            break;
        default:
            break;
    }
}

// Writes the whole downloaded map, not a single entry; the result is that of the file write.
bool ResourceDownloadMgr::SaveDownloadCfg() {
    const std::string path = DownloadRecordPath();
    _l::l("Save DynamicRes:" + path);
    return ResManifest::SaveResList(path, downloadResDatas_);
}

// Size is not carried over: download sizes are taken from the standard manifest's record. The map
// changes before the write, so for the rest of the session the bundle counts as downloaded
// whatever the write returns.
bool ResourceDownloadMgr::SaveDownloadCfg(const DynamicResData& downloadResData) {
    DynamicResData record;
    record.Crc = downloadResData.Crc;
    record.Name = downloadResData.Name;
    record.Path = downloadResData.Path;
    record.ResName = downloadResData.ResName;
    downloadResDatas_.Set(record);
    return SaveDownloadCfg();
}

}  // namespace host
