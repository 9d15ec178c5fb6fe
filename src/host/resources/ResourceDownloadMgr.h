#pragma once
// ResourceDownloadMgr: decides for every content bundle whether the local copy is current,
// where its file is, and downloads stale or missing bundles before they are used.
//
// Three maps of DynamicResData (ResManifest.h) are filled by LoadCfg:
//   packetConstResDatas  "constRes.dat"    packaged read-only folder (what the package holds)
//   downloadResDatas     "downloadRes.dat" writable folder (what was downloaded since)
//   standardResDatas     "res_crc.txt"     writable folder (the content version on the server),
//                                          trusted only while the CRC-32 of its text equals the
//                                          stored ResCrc (Hooks::storedResCrc)
// NeedUpgrade answers UpgradeNeed::UseLocal, Download or Unknown (0, 1, 2); the download record is
// consulted before the package record. Bundle files lie at the writable or the packaged folder +
// "resdata/" + ResName; a download URL is domain + Path + ResName.
//
// A download run (VerifyAndDownloadAssetsBundle, VerifyAssetsBundle) queues the stale records
// and downloads them one at a time (request time-out 30 seconds) straight into their files,
// checks each file's CRC-32 (1 MiB blocks) against the standard record and writes
// "downloadRes.dat" after every verified file, replacing it atomically, so an interrupted run
// loses at most the file in progress and the record on disk is never torn. The first failure
// (network, HTTP status, checksum) ends the run: the queue is dropped, `failAction` and the
// error text are delivered, `complete` is not called. While a run is in progress (the queue is
// not empty) another VerifyAndDownloadAssetsBundle that needs a download is refused with a
// log line; VerifyAssetsBundle waits for the running one to end first.
//
// In the FileSystem run mode (loose files) the manager does nothing and reports NONE; in the
// StreamingAssetsSystem run mode only the package manifest counts.
//
// Failures are reported, not raised: through the callbacks, the log, Unknown/""/0 results.
// Lifetime: a single instance created on first use; Dispose() stops its download routine and
// drops it (the next Instance() starts with empty maps). Routines returned by LoadCfg and
// VerifyAssetsBundle keep the instance they belong to alive until they end.
// NOT thread safe: main thread only (routines and callbacks run between frames).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/routine/Routine.h"
#include "host/resources/DownloadEventType.h"
#include "host/resources/DynamicResMap.h"
#include "host/resources/VerifyAssetsBundleReturnType.h"

namespace host {

// What NeedUpgrade decided for a bundle. The values are the 0/1/2 the decision had as a number.
enum class UpgradeNeed {
    UseLocal = 0,  // the downloaded or packaged file is current
    Download = 1,  // the bundle must be downloaded first
    Unknown = 2,   // the bundle is in no manifest that counts
};

class ResourceDownloadMgr : public std::enable_shared_from_this<ResourceDownloadMgr> {
public:
    using CompleteAction = std::function<void(VerifyAssetsBundleReturnType)>;
    using FailAction = std::function<void(const std::string&)>;
    using StartAction = std::function<void()>;
    using ErrorAction = std::function<void(const std::string&)>;
    // (bytes done, bytes in all, fraction 0..1, speed text)
    using ProgressAction = std::function<void(int, int, float, const std::string&)>;

    // What the manager needs from parts of the host above it. Members left empty fall back to
    // the defaults named here.
    struct Hooks {
        // The dynamic configuration's ResCrc (the upgrade manager's record). Default: "" (so an
        // existing standard manifest is refused until the record is handed over).
        std::function<std::string()> storedResCrc;
        // Starts a download routine on the scheduler's component (SchedulerMgr). Default: the
        // routine scheduler without an owner, so it survives scene loads.
        std::function<engine::RoutineHandle(engine::Routine)> startRoutine;
        // The download progress screen (ResourceDownloadUi), used when a run has no progress
        // callback. Default: nothing.
        std::function<void()> showUi;
        std::function<void(int index, int count, float progress, const std::string& speed)>
            updateUi;
        std::function<void(const std::string& message)> uiError;
        std::function<void()> hideUi;
        // Milliseconds since local midnight (for the speed). Default: the local clock.
        std::function<std::int64_t()> millisOfDay;
    };
    static void SetHooks(Hooks hooks);
    // The hooks in force (so that one owner can change its members and keep the others').
    static Hooks GetHooks();

    static ResourceDownloadMgr& Instance();
    static void Dispose();

    // Loads the three manifests and calls exactly one of the callbacks (either may be empty):
    // `error` when the package manifest cannot be read or parsed, or the standard manifest
    // fails its CRC or does not convert; `finish` otherwise (a missing standard manifest too).
    engine::Routine LoadCfg(std::function<void()> finish, std::function<void()> error);

    // UseLocal, Download, or Unknown (logged; outside the StreamingAssetsSystem mode also
    // "abDownloadError" to the scripts). `resData` receives the record that decided
    // (standard, or package in StreamingAssetsSystem), or nothing.
    UpgradeNeed NeedUpgrade(const std::string& abName, std::optional<DynamicResData>& resData);
    UpgradeNeed NeedUpgrade(const std::string& abName);

    // Removes stale downloads whose package copy is current again (record and file) and
    // returns the remaining stale downloads of packaged bundles, in download-record order.
    std::vector<std::string> GetNeedUpgradeRes();

    // The file the bundle is loaded from; "" when there is none (or in the FileSystem mode).
    // Downloads nothing.
    std::string GetRealFilePath(const std::string& abName);
    // The CRC-32 that the manifest records for that file (the download record's for a
    // downloaded file, the package record's for a packaged one); nullopt when there is no file.
    // A record whose text is not a CRC-32 gives -1, which matches no file.
    std::optional<std::int64_t> GetRealFileCrc(const std::string& abName);
    // Opens the bundle from the file GetRealFilePath names (at byte offset 32), checking the
    // whole file against GetRealFileCrc in the same read: one open of the file and one pass
    // over its bytes, as a download run's check followed by AssetBundle::LoadFromFile would do
    // in two. nullptr, with the error logged, when there is no file, the file differs from its
    // record, or it is not a bundle.
    std::shared_ptr<engine::AssetBundle> LoadCheckedBundle(const std::string& abName);

    // Verifies the bundles and downloads the stale ones. `complete` is called synchronously
    // (NONE, or FINISH when nothing is stale) or when the run ends (DOWNLOAD). An unknown name
    // ends the call before any download: `failAction` receives "" in "Deploy" builds and
    // "[" + name + "]" otherwise. Every callback except `complete` may be empty.
    void VerifyAndDownloadAssetsBundle(const std::vector<std::string>& assetsBundleNames,
                                       CompleteAction complete, FailAction failAction,
                                       StartAction startDownload = {},
                                       ErrorAction downloadErrorAction = {},
                                       ProgressAction downloadProgress = {});
    // The routine that makes one bundle current (downloading it when stale), for the bundle
    // loader to await. Progress and errors go to the last run's callbacks.
    engine::Routine VerifyAssetsBundle(std::string assetsBundleName);

    void ProgressHandle(const DynamicResData& cfgData, int index, DownloadEventType type,
                        float progress, std::int64_t downloadBytes);

    // Writes the download map to "downloadRes.dat" (atomically). False when the write failed.
    bool SaveDownloadCfg();
    // Records one verified download (Name, ResName, Crc, Path; Size 0) and writes the file.
    bool SaveDownloadCfg(const DynamicResData& downloadResData);

    // Sum of the standard Size of the names that need a download.
    int CalNeedDownloadSize(const std::vector<std::string>& assetsBundleNames);
    // Empties the download queue (a routine of the dropped run stops at its next step).
    void Reset();
    // Reset, then VerifyAndDownloadAssetsBundle again with the last names, complete and
    // failAction, and no other callbacks.
    void ReverifyAssetsBundle();

    // The speed text of `downloadBytes` in `elapsedMillis`: bytes x 1000 / elapsed, truncated,
    // at least 1024 (also for an elapsed time of 0 or less), through _c::ToNetSize.
    static std::string SpeedText(std::int64_t downloadBytes, std::int64_t elapsedMillis);

    // State, for the screens and tests.
    const std::string& domain() const { return domain_; }
    const DynamicResMap& packetConstResDatas() const { return packetConstResDatas_; }
    const DynamicResMap& downloadResDatas() const { return downloadResDatas_; }
    const DynamicResMap& standardResDatas() const { return standardResDatas_; }
    const std::vector<DynamicResData>& readyDownResFiles() const { return readyDownResFiles_; }
    int downIndex() const { return downIndex_; }
    std::int64_t downTotalSize() const { return downTotalSize_; }
    std::int64_t downingSize() const { return downingSize_; }
    std::int64_t downingProgressSize() const { return downingProgressSize_; }
    const std::string& lastSpeed() const { return lastSpeed_; }

    ResourceDownloadMgr(const ResourceDownloadMgr&) = delete;
    ResourceDownloadMgr& operator=(const ResourceDownloadMgr&) = delete;
    ResourceDownloadMgr() = default;

private:
    static engine::Routine LoadCfgRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                          std::function<void()> finish,
                                          std::function<void()> error);
    static engine::Routine VerifyRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                         std::string name);
    static engine::Routine DownloadRoutine(std::shared_ptr<ResourceDownloadMgr> self,
                                           std::uint64_t run);
    void ClearQueue();
    std::string ScriptName(const std::string& abName) const;
    // The record of the file the bundle is loaded from and, in `root`, the folder it lies
    // under; nullptr (logged as GetRealFilePath logs it) when there is none.
    const DynamicResData* RealFileRecord(const std::string& abName, std::string& root);

    std::string domain_;
    DynamicResMap packetConstResDatas_;
    DynamicResMap downloadResDatas_;
    DynamicResMap standardResDatas_;
    int downIndex_ = 0;
    std::int64_t downTotalSize_ = 0;
    std::int64_t downingSize_ = 0;
    std::int64_t downingProgressSize_ = 0;
    std::string lastSpeed_;
    std::vector<DynamicResData> readyDownResFiles_;
    CompleteAction downloadComplete_;
    FailAction failComplete_;
    std::vector<std::string> readyVerifyAssetsBundleNames_;
    std::int64_t startTicks_ = 0;
    ErrorAction m_downloadErrorAction_;
    ProgressAction m_downloadProgress_;
    // Counts runs; a routine of an earlier run (dropped by Reset) stops when it sees another.
    std::uint64_t run_ = 0;
    engine::RoutineHandle routine_;  // the download routine started by this manager
};

}  // namespace host
