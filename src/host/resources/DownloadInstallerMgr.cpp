#include "host/resources/DownloadInstallerMgr.h"

#include <exception>
#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileDownload.h"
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
    const std::int64_t seconds = size / 524288 + 5;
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
        isDownLoadFinished_ = true;
        return false;
    }
    return true;
}

void DownloadInstallerMgr::Send(DownloadEventType type, float progress, std::int64_t bytes) {
    if (!ProgressHandle) return;
    auto handler = ProgressHandle;  // the handler may replace itself
    const ResCfgData cfg = resData_;
    CallSafely("DownloadInstallerMgr", handler, cfg, type, progress, bytes);
}

engine::Routine DownloadInstallerMgr::downFile() {
    // The worker reads as idle before each last event, so that its handler may start it again.
    FileUtils& files = FileUtils::Instance();
    const std::string url = resData_.urlPath + resData_.name;
    const std::string localFile = files.WritablePath() + kLocalName;
    const std::int64_t expected = resData_.crc;
    _l::l("currentApkLocalFileName:{1} ==> {0}", localFile, url);
    files.DelFile(localFile);

    DownloadOutcome outcome;
    co_await FileDownload::Run(
        url, localFile, RequestTimeout(resData_.size), 100,
        [this](int step, float, std::uint64_t bytes) {
            Send(DownloadEventType::DOWNLOAD, static_cast<float>(step) * 0.01f,
                 static_cast<std::int64_t>(bytes));
        },
        {}, outcome);
    if (!outcome.ok) {
        _l::e(outcome.error + outcome.Tag());
        isDownLoadFinished_ = true;
        Send(DownloadEventType::DOWNLOAD_ERROR, static_cast<float>(outcome.code), 0);
        co_return;
    }

    Send(DownloadEventType::DOWNLOAD_FINISHED, 1, 0);
    Send(DownloadEventType::VERIFY_CRC, 0, 0);
    const std::int64_t crc = CrcUtil::Crc32File(localFile);
    if (crc == expected) {
        isDownLoadFinished_ = true;
        Send(DownloadEventType::FINISHED, 0, 0);
    } else {
        _l::e("DownloadInstallerMgr client:[{0}] != server:[{1}]", crc, expected);
        files.DelFile(localFile);
        isDownLoadFinished_ = true;
        Send(DownloadEventType::CRC_ERROR, 0, 0);
    }
}

}  // namespace host
