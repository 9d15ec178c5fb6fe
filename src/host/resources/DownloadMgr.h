#pragma once
// DownloadMgr: downloads the upgrade step's queue of content packages, one after another, into
// the writable per-app data folder, checks each against its CRC-32, unpacks ".zip" packages into
// that folder on a worker thread, and deletes each package file once it is handled.
//
// Per file, the events (DownloadEventType.h) come in this order:
//   DOWNLOAD 0, DOWNLOAD (thousandths, when they change) ..., DOWNLOAD_FINISHED 1, VERIFY_CRC,
//   [UNZIP,] SINGLE_HANDLED index            and after the last file FINISHED 0
// A run stops at the first DOWNLOAD_ERROR (progress: the HTTP response code), CRC_ERROR (the
// file is deleted) or UNZIP_ERROR (entries unpacked so far stay, the archive stays) and sends
// nothing more; the caller retries by building a new queue with ready() and addResFile().
//
// The request time-out is max(10, whole MiB of `size` x 100) seconds. Entries of an archive
// whose target would lie outside the writable folder (absolute names, ".." segments, a link
// leading out) are skipped.
//
// Threads: everything runs on the main thread (the frame routine and the callback) except the
// unzip worker, which reads only the copies of the archive path and the folder it was given and
// writes only `unzipError_` and then `isUnzipDone_` (both released; the main thread acquires
// `isUnzipDone_` before it reads `unzipError_`). One unzip runs at a time. The worker stops
// early when asked (`stopUnzip_`, checked per 2048-byte block) and is joined when it has
// finished and when the component is destroyed, so it never outlives the component.
//
// The component lives on a scene object of its own named "DownloadMgr" that survives scene
// loads. NOT thread safe: main thread only.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "host/resources/DownloadEventType.h"
#include "host/resources/ResCfgData.h"

namespace host {

class DownloadMgr final : public engine::Component {
public:
    // The component, created with its scene object on first use (and again after Dispose or
    // when its object was destroyed).
    static DownloadMgr* Instance();
    // Destroys the component and its object at once (its routine stops, the unzip worker is
    // joined) and forgets it. Nothing when there is none.
    static void Dispose();

    // Empties the queue.
    void ready();
    void addResFile(const std::string& url, const std::string& name, std::int64_t size,
                    std::int64_t crc, int isCfg);
    // Starts the queue. With an empty queue sends FINISHED (null record, current downIndex) at
    // once and returns false; otherwise starts downFile() on this component and returns true.
    bool download(DelegateDownload progressHandle);

    // The routine of the file at downIndex and, nested, of the rest of the queue.
    engine::Routine downFile();
    // Body of the unzip worker: unpacks `archive` (when it exists) into `folder`. Sets
    // unzipError on a failure and always sets isUnzipDone last.
    void ThreadUnzipFiles(std::string archive, std::string folder);

    // Seconds a package of `size` bytes may take: max(10, size / 1048576 x 100).
    static int RequestTimeout(std::int64_t size);

    const std::vector<ResCfgData>& resFiles() const { return resFiles_; }
    int downIndex() const { return downIndex_; }
    const std::string& currentResLocalFileName() const { return currentResLocalFileName_; }
    bool isUnzipDone() const { return isUnzipDone_.load(std::memory_order_acquire); }
    // Meaningful once isUnzipDone() is true.
    bool unzipError() const { return unzipError_.load(std::memory_order_acquire); }

    ~DownloadMgr() override;

protected:
    void OnDestroy() override;

private:
    void Send(const ResCfgData* cfgData, DownloadEventType type, float progress);
    void JoinUnzip();

    DelegateDownload ProgressHandle;
    std::vector<ResCfgData> resFiles_;
    int downIndex_ = 0;
    std::string currentResLocalFileName_;
    std::atomic<bool> isUnzipDone_{false};
    std::atomic<bool> unzipError_{false};
    std::atomic<bool> stopUnzip_{false};
    std::thread unzipThread_;
};

}  // namespace host
