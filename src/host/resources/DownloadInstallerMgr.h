#pragma once
// DownloadInstallerMgr: downloads one installer package to "temp.apk" in the writable per-app
// data folder and checks its CRC-32. Installing it is the upgrade manager's business; a correct
// "temp.apk" stays, a wrong one is deleted.
//
// Events (DownloadEventType.h), with the bytes downloaded so far:
//   DOWNLOAD (hundredths, when they change, with bytes) ..., DOWNLOAD_FINISHED (1, 0),
//   VERIFY_CRC (0, 0), then FINISHED (0, 0) or CRC_ERROR (0, 0)
//   or, when the transfer fails, DOWNLOAD_ERROR (HTTP response code, 0).
// The request time-out is 30 seconds below 12.5 MiB, otherwise size / 524288 + 5 seconds.
// isDownLoadFinished() is false from start() until the routine ends, whatever the outcome, so
// a failed download can be started again.
//
// The component lives on a scene object of its own named "DownloadInstallerMgr" that survives
// scene loads. NOT thread safe: main thread only.

#include <cstdint>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "host/resources/DownloadEventType.h"
#include "host/resources/ResCfgData.h"

namespace host {

class DownloadInstallerMgr final : public engine::Component {
public:
    static constexpr const char* kLocalName = "temp.apk";

    static DownloadInstallerMgr* Instance();
    // Destroys the component and its object at once (a running download stops) and forgets it.
    static void Dispose();

    // Sets the package and the event handler; returns true.
    bool downloadRes(const std::string& url, const std::string& name, std::int64_t size,
                     std::int64_t crc, DelegateInstallerDownload eventHandle);
    // Starts downFile() on this component. False when the routine could not start (then
    // isDownLoadFinished() stays true).
    bool start();
    engine::Routine downFile();

    // Seconds an installer of `size` bytes may take: 30 below 13107200 bytes, else
    // size / 524288 + 5.
    static int RequestTimeout(std::int64_t size);

    const ResCfgData& resData() const { return resData_; }
    bool isDownLoadFinished() const { return isDownLoadFinished_; }

protected:
    // A routine stopped with its object leaves the worker idle.
    void OnDisable() override { isDownLoadFinished_ = true; }

private:
    void Send(DownloadEventType type, float progress, std::int64_t bytes);

    ResCfgData resData_;
    DelegateInstallerDownload ProgressHandle;
    bool isDownLoadFinished_ = true;
};

}  // namespace host
