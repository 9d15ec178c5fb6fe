#pragma once
// DownloadEventType: the steps that the download workers (DownloadMgr, DownloadInstallerMgr)
// and the resource download manager report, and the callback types that receive them.
//
//   value  name               sent when                               `progress` argument
//   0      DOWNLOAD           a file starts, and when progress moves  fraction 0 to 1
//   1      DOWNLOAD_FINISHED  the transfer ended without error        1 (ResourceDownloadMgr: -1)
//   2      DOWNLOAD_ERROR     the transfer failed                     HTTP response code, 0: none
//   3      VERIFY_CRC         the checksum is being computed          0
//   4      CRC_ERROR          the checksum did not match              0
//   5      UNZIP              unpacking starts                        0
//   6      UNZIP_ERROR        unpacking failed                        the file's index
//   7      SINGLE_HANDLED     one file is completely handled          the file's index
//   8      FINISHED           the whole queue is done                 0

#include <cstdint>
#include <functional>

#include "host/resources/ResCfgData.h"

namespace host {

enum class DownloadEventType {
    DOWNLOAD = 0,
    DOWNLOAD_FINISHED = 1,
    DOWNLOAD_ERROR = 2,
    VERIFY_CRC = 3,
    CRC_ERROR = 4,
    UNZIP = 5,
    UNZIP_ERROR = 6,
    SINGLE_HANDLED = 7,
    FINISHED = 8,
};

// The event's name as written above ("DOWNLOAD", ...); "" for a value that is none.
const char* DownloadEventTypeName(DownloadEventType type);

// Events of DownloadMgr. `cfgData` is the file in hand; null for FINISHED. Called on the
// main thread.
using DelegateDownload = std::function<void(const ResCfgData* cfgData, int index,
                                            DownloadEventType type, float progress)>;
// Events of DownloadInstallerMgr, with the bytes downloaded so far. Called on the main thread.
using DelegateInstallerDownload = std::function<void(
    const ResCfgData& cfgData, DownloadEventType type, float progress, std::int64_t downloadBytes)>;

}  // namespace host
