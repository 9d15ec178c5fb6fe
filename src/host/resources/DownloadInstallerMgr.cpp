/*
 * Fetches one package per run and reports each stage to a single handler. downloadRes stores the
 * job, start launches the downFile routine, and that routine polls the web request once per frame,
 * then checks the file's checksum. The job must be set before start, since the routine reads it
 * from resData_. isDownLoadFinished_ is the idle flag shared by start, the routine and OnDisable.
 */
#include "host/resources/DownloadInstallerMgr.h"

#include <exception>
#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/web/WebRequest.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

engine::Ref<DownloadInstallerMgr>& Slot() {
    static engine::Ref<DownloadInstallerMgr> instance;
    return instance;
}

}  // namespace

DownloadInstallerMgr* DownloadInstallerMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        engine::GameObject* object = engine::GameObject::Create("DownloadInstallerMgr");
        engine::Object::DontDestroyOnLoad(object);
        slot = object->AddComponent<DownloadInstallerMgr>();
    }
    return slot.get();
}

void DownloadInstallerMgr::Dispose() {
    auto& slot = Slot();
    if (DownloadInstallerMgr* mgr = slot.get()) engine::Object::DestroyImmediate(mgr->gameObject());
    slot = nullptr;
}

int DownloadInstallerMgr::RequestTimeout(std::int64_t size) {
    if (size < 13107200) return 30;
    // The two branches meet at the limit: 13107200 / 524288 is 25, plus 5 gives 30. A file of
    // 104857600 bytes gets 205 seconds.
    const std::int64_t seconds = size / 524288 + 5;
    // The cap keeps the value within a 32-bit int before the cast.
    return static_cast<int>(seconds > 2000000000 ? 2000000000 : seconds);
}

bool DownloadInstallerMgr::downloadRes(const std::string& url, const std::string& name,
                                       std::int64_t size, std::int64_t crc,
                                       DelegateInstallerDownload eventHandle) {
    resData_ = ResCfgData{};
    resData_.urlPath = url;
    resData_.name = name;
    resData_.size = size;
    resData_.crc = crc;
    ProgressHandle = std::move(eventHandle);
    return true;
}

bool DownloadInstallerMgr::start() {
    isDownLoadFinished_ = false;
    if (!StartRoutine(downFile(), "downFile").valid()) {
        // No routine runs to raise the flag again, so it is restored here; otherwise the worker
        // would look busy for good.
        isDownLoadFinished_ = true;
        return false;
    }
    return true;
}

void DownloadInstallerMgr::Send(DownloadEventType type, float progress, std::int64_t bytes) {
    if (!ProgressHandle) return;
    try {
        auto handler = ProgressHandle;  // the handler may replace itself
        // The handler receives a reference, and it may call downloadRes, which overwrites
        // resData_; the copy keeps its argument unchanged during the call.
        const ResCfgData cfg = resData_;
        handler(cfg, type, progress, bytes);
    } catch (const std::exception& ex) {
        _l::e(ex);
    } catch (...) {
        _l::e("DownloadInstallerMgr event handler failed");
    }
}

engine::Routine DownloadInstallerMgr::downFile() {
    // The worker reads as idle before each last event, so that its handler may start it again.
    FileUtils& files = FileUtils::Instance();
    // The URL and the expected checksum are held in locals, so a downloadRes call during the
    // transfer does not alter what this run fetches or compares.
    const std::string url = resData_.urlPath + resData_.name;
    const std::string localFile = files.WritablePath() + kLocalName;
    const std::int64_t expected = resData_.crc;
    _l::l("currentApkLocalFileName:{1} ==> {0}", localFile, url);
    // Removes what an earlier run left under the same fixed name.
    files.DelFile(localFile);

    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
    request->SetDownloadFile(localFile);
    request->SetTimeout(RequestTimeout(resData_.size));
    request->SendWebRequest();

    int shown = 0;
    while (!request->isDone()) {
        if (request->isNetworkError() || request->isHttpError()) {
            _l::e(request->error() + ",code:" + std::to_string(request->responseCode()));
            // The code is read before the reset because the request is gone by the time the event
            // is sent. The reset itself comes first since the handler may start a new download to
            // the same local file.
            const long code = request->responseCode();
            request.reset();
            isDownLoadFinished_ = true;
            Send(DownloadEventType::DOWNLOAD_ERROR, static_cast<float>(code), 0);
            co_return;
        }
        const float progress = request->downloadProgress();
        // Truncation to whole hundredths limits the events: 0.374 gives 37 and is sent as 0.37,
        // and 0.379 a frame later sends nothing. As `shown` begins at 0, no event is sent for zero
        // progress.
        const int hundredths = static_cast<int>(progress * 100);
        if (hundredths != shown) {
            shown = hundredths;
            Send(DownloadEventType::DOWNLOAD, static_cast<float>(hundredths) * 0.01f,
                 static_cast<std::int64_t>(request->downloadedBytes()));
        }
        co_await engine::WaitForEndOfFrame();
    }
    // A request that fails and is done by the next poll never enters the loop body again, so the
    // errors are tested once more here.
    if (request->isNetworkError() || request->isHttpError()) {
        _l::e(request->error() + ",1code:" + std::to_string(request->responseCode()));
        const long code = request->responseCode();
        request.reset();
        isDownLoadFinished_ = true;
        Send(DownloadEventType::DOWNLOAD_ERROR, static_cast<float>(code), 0);
        co_return;
    }

    // The flag is still false for this event and for VERIFY_CRC, so a handler should wait for the
    // last event before it calls start. From here on nothing is awaited, so the remaining events
    // follow in the same frame.
    Send(DownloadEventType::DOWNLOAD_FINISHED, 1, 0);
    request.reset();
    Send(DownloadEventType::VERIFY_CRC, 0, 0);
    const std::int64_t crc = CrcUtil::Crc32File(localFile);
    if (crc == expected) {
        isDownLoadFinished_ = true;
        Send(DownloadEventType::FINISHED, 0, 0);
    } else {
        _l::e("DownloadInstallerMgr client:[{0}] != server:[{1}]", crc, expected);
        // Deleted before the event is sent; were it done afterwards, it could remove the file of a
        // download that the handler has just started.
        files.DelFile(localFile);
        isDownLoadFinished_ = true;
        Send(DownloadEventType::CRC_ERROR, 0, 0);
    }
}

}  // namespace host
