/*
 * Runs the download queue as a chain of frame routines: addResFile() fills resFiles_, download()
 * starts downFile() at index 0, and downFile() awaits the next file once its own is handled.
 * Progress and errors reach the caller through Send(). The main thread and the unzip worker share
 * three atomic flags, and JoinUnzip() is the one place that joins the worker. A file that fails
 * returns before downIndex_ advances, so the index stays on it.
 */
#include "host/resources/DownloadMgr.h"

#include <exception>
#include <memory>
#include <optional>

#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/web/WebRequest.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/PathGuard.h"

namespace host {
namespace {

engine::Ref<DownloadMgr>& Slot() {
    static engine::Ref<DownloadMgr> instance;
    return instance;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

DownloadMgr* DownloadMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        engine::GameObject* object = engine::GameObject::Create("DownloadMgr");
        engine::Object::DontDestroyOnLoad(object);
        slot = object->AddComponent<DownloadMgr>();
        GameMgr::SetTeardownStep(TeardownStep::DownloadMgr, [] { DownloadMgr::Dispose(); });
    }
    return slot.get();
}

void DownloadMgr::Dispose() {
    auto& slot = Slot();
    if (DownloadMgr* mgr = slot.get()) engine::Object::DestroyImmediate(mgr->gameObject());
    slot = nullptr;
}

DownloadMgr::~DownloadMgr() {
    JoinUnzip();
}

void DownloadMgr::OnDestroy() {
    JoinUnzip();
}

// The stop flag goes up before the join, so a worker still unpacking ends early instead of holding
// the main thread for the whole archive. It is lowered afterwards, or the next worker would stop
// at its first check. Calling this twice is harmless: the second call finds nothing joinable.
void DownloadMgr::JoinUnzip() {
    if (!unzipThread_.joinable()) return;
    stopUnzip_.store(true, std::memory_order_relaxed);
    unzipThread_.join();
    stopUnzip_.store(false, std::memory_order_relaxed);
}

void DownloadMgr::ready() {
    resFiles_.clear();
}

void DownloadMgr::addResFile(const std::string& url, const std::string& name, std::int64_t size,
                             std::int64_t crc, int isCfg) {
    ResCfgData data;
    data.urlPath = url;
    data.name = name;
    data.size = size;
    data.crc = crc;
    data.isCfg = isCfg;
    resFiles_.push_back(std::move(data));
}

// Whole MiB only: 1,000,000 bytes give 0 MiB and the 10 second floor, 5,242,880 bytes give 5 MiB
// and 500 seconds. The upper cap keeps the value within int.
int DownloadMgr::RequestTimeout(std::int64_t size) {
    const std::int64_t mib = size > 0 ? size / 1048576 : 0;
    const std::int64_t seconds = mib * 100;
    return seconds < 10 ? 10 : static_cast<int>(seconds > 2000000000 ? 2000000000 : seconds);
}

void DownloadMgr::Send(const ResCfgData* cfgData, DownloadEventType type, float progress) {
    if (!ProgressHandle) return;
    // The handler belongs to the caller; a fault in it must not end the download routine.
    try {
        auto handler = ProgressHandle;  // the handler may replace itself
        handler(cfgData, downIndex_, type, progress);
    } catch (const std::exception& ex) {
        _l::e(ex);
    } catch (...) {
        _l::e("DownloadMgr event handler failed");
    }
}

bool DownloadMgr::download(DelegateDownload progressHandle) {
    _l::time("download", "begin");
    ProgressHandle = std::move(progressHandle);
    if (resFiles_.empty()) {
        _l::time("download", "finished");
        Send(nullptr, DownloadEventType::FINISHED, 0);
        return false;
    }
    // An empty queue returns above, so only a real start resets the index.
    downIndex_ = 0;
    return StartRoutine(downFile(), "downFile").valid();
}

engine::Routine DownloadMgr::downFile() {
    // An index outside the queue ends the routine without an event.
    if (downIndex_ < 0 || downIndex_ >= static_cast<int>(resFiles_.size())) co_return;
    // A copy: a handler may rebuild the queue while this file is in progress.
    const ResCfgData cfg = resFiles_[static_cast<std::size_t>(downIndex_)];
    // Kept for the events that report the file's position as their progress value, since a handler
    // may restart the queue and change downIndex_.
    const int index = downIndex_;
    Send(&cfg, DownloadEventType::DOWNLOAD, 0);

    FileUtils& files = FileUtils::Instance();
    // Joined without a separator, so urlPath must bring its own trailing slash: "v1/" and "a.zip"
    // give "v1/a.zip".
    const std::string url = cfg.urlPath + cfg.name;
    // The name comes from the version answer: nothing is deleted or written unless it names a
    // file inside the writable folder.
    const std::optional<std::string> checked = PathGuard::Join(files.WritablePath(), cfg.name);
    if (!checked) {
        _l::e("DownloadMgr refuses the file name [{0}]: it leaves the writable folder", cfg.name);
        Send(&cfg, DownloadEventType::DOWNLOAD_ERROR, 0);
        co_return;
    }
    currentResLocalFileName_ = *checked;
    const std::string localFile = currentResLocalFileName_;
    _l::l("currentResLocalFileName:{1} ==> {0}", localFile, url);
    // Clears what an earlier run left under this name, such as an archive kept after UNZIP_ERROR.
    files.DelFile(localFile);

    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
    request->SetDownloadFile(localFile);
    request->SetTimeout(RequestTimeout(cfg.size));
    request->SendWebRequest();

    int shown = 0;
    while (!request->isDone()) {
        if (request->isNetworkError() || request->isHttpError()) {
            _l::e(request->error() + ",code:" + std::to_string(request->responseCode()));
            // Read before the reset, which destroys the request the code comes from.
            const long code = request->responseCode();
            request.reset();
            Send(&cfg, DownloadEventType::DOWNLOAD_ERROR, static_cast<float>(code));
            co_return;
        }
        const float progress = request->downloadProgress();
        // Limits events to visible steps: 0.4567 becomes 456 and is sent as 0.456, and further
        // frames at 456 send nothing.
        const int thousandths = static_cast<int>(progress * 1000);
        if (progress > 0 && thousandths != shown) {
            shown = thousandths;
            Send(&cfg, DownloadEventType::DOWNLOAD, static_cast<float>(thousandths) * 0.001f);
        }
        co_await engine::WaitForEndOfFrame();
    }
    // Needed besides the check in the loop: a request that is done and failed by the next look
    // ends the loop without running its body.
    if (request->isNetworkError() || request->isHttpError()) {
        _l::e(request->error() + ",1code:" + std::to_string(request->responseCode()));
        const long code = request->responseCode();
        request.reset();
        Send(&cfg, DownloadEventType::DOWNLOAD_ERROR, static_cast<float>(code));
        co_return;
    }

    // Means only that the transfer ended; the content is not checked until the CRC comparison
    // below.
    Send(&cfg, DownloadEventType::DOWNLOAD_FINISHED, 1);
    request.reset();
    Send(&cfg, DownloadEventType::VERIFY_CRC, 0);
    const std::int64_t crc = CrcUtil::Crc32File(localFile);
    if (crc != cfg.crc) {
        _l::e("DownloadMgr client:[{0}] != server:[{1}]", crc, cfg.crc);
        Send(&cfg, DownloadEventType::CRC_ERROR, 0);
        files.DelFile(localFile);
        co_return;
    }

    // Case-sensitive: a name ending in ".ZIP" takes the else branch and is not unpacked.
    if (EndsWith(localFile, ".zip")) {
        Send(&cfg, DownloadEventType::UNZIP, 0);
        JoinUnzip();  // one unzip at a time; a finished worker is only reaped here
        // Cleared here although the worker clears it too: the worker may not have run yet when the
        // wait below first looks, and a true left from the previous package would end that wait at
        // once.
        isUnzipDone_.store(false, std::memory_order_release);
        try {
            unzipThread_ =
                std::thread(&DownloadMgr::ThreadUnzipFiles, this, localFile, files.WritablePath());
        } catch (const std::exception& ex) {
            // No thread: report the package as not unpacked.
            _l::e(ex);
            unzipError_.store(true, std::memory_order_release);
            isUnzipDone_.store(true, std::memory_order_release);
        }
        while (!isUnzipDone_.load(std::memory_order_acquire))
            co_await engine::WaitForEndOfFrame();
        JoinUnzip();
    } else {
        // Drops an error left by an earlier archive, which the check below would otherwise report
        // for this file.
        unzipError_.store(false, std::memory_order_release);
    }

    if (unzipError_.load(std::memory_order_acquire)) {
        Send(&cfg, DownloadEventType::UNZIP_ERROR, static_cast<float>(index));
        co_return;
    }

    // Sent before the file is deleted, so this event is the handler's last chance to use the file
    // on disk.
    Send(&cfg, DownloadEventType::SINGLE_HANDLED, static_cast<float>(index));
    files.DelFile(localFile);
    ++downIndex_;
    if (downIndex_ < static_cast<int>(resFiles_.size())) {
        // Each routine waits for the rest of the queue: with three files, the first waits for the
        // second and the second for the third. Only the routine that finds no further file sends
        // FINISHED.
        co_await downFile();
        co_return;
    }
    _l::time("download", "finished");
    downIndex_ = static_cast<int>(resFiles_.size());
    Send(nullptr, DownloadEventType::FINISHED, 0);
}

}  // namespace host
