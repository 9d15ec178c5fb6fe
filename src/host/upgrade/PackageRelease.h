#pragma once
// PackageRelease: makes what lies in the writable per-app data folder fit the installed package
// before the version check. Both routines act only in the packed run mode (VirtualSystem).
//
// New-package detection (DelDownloadResInNewPacket): the packaged "res.txt" holds the package's
// build stamp; the preference "resTicks" the stamp of the package that last started. A stamp
// that differs (or is empty) means a new package: the two configuration files are deleted and
// the downloads that the package already contains are forgotten (AppMgr). A failure there, or
// a "res.txt" that cannot be read, wipes all stored state (preferences and writable folder).
//
// Verification (ReleaseScript / CheckFileCrc): "db_crc.txt" in the writable folder is a JSON
// object of file paths relative to the writable folder and their CRC-32 (a number or a text of
// decimal digits). Its entries are checked in order, in slices of about 30 ms of CRC work per
// frame, each slice ending with the text "校验资源文件中(n/total)". A mismatch (a missing file
// counts as CRC 0) stops at once and leaves the list; ReleaseScript then wipes all stored state
// and finishes with status 100. When every file passes the list is deleted and the status is 1
// (also outside the packed mode, and when there is no list).
//
// Checked paths stay inside the writable folder: a key that is empty, absolute, names a drive,
// holds a ".." segment or resolves (through links) outside the folder counts as a failed file.
// A list that is not a JSON object counts as a failed file too (the content it came with is
// damaged).
//
// Callbacks may be empty; what they throw is logged and not passed on.
// The object must outlive the routines it returns. NOT thread safe: main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/routine/Routine.h"

namespace host {

class PackageRelease {
public:
    // Milliseconds of a monotonic clock; the slices of the check list are measured with it.
    using Stopwatch = std::function<std::int64_t()>;
    static constexpr std::int64_t kSliceMillis = 30;
    static constexpr const char* kCheckList = "db_crc.txt";
    static constexpr const char* kStampFile = "res.txt";
    static constexpr const char* kStampPref = "resTicks";

    // An empty stopwatch uses std::chrono::steady_clock.
    explicit PackageRelease(Stopwatch stopwatch = {});

    std::string ticks;           // the stamp remembered from the previous run
    int ReleaseScriptCount = 0;  // verification retries made by the start-up entry

    engine::Routine DelDownloadResInNewPacket();
    // `finishedAction` receives 1 (intact, or not packed) or 100 (a file failed; state wiped).
    // `unzipPro` is accepted and not used.
    engine::Routine ReleaseScript(std::function<void(std::string)> msgAction,
                                  std::function<void(double)> unzipPro,
                                  std::function<void(int)> finishedAction, float waitTime);
    // `retBack(true)` means that a file failed.
    engine::Routine CheckFileCrc(std::function<void(std::string)> msgAction, std::string fileName,
                                 std::function<void(bool)> retBack);
    // All preferences, then the writable folder (AppMgr::DelAllFile).
    bool DelAllFile();

    // Whether `key` names a file inside `root` (see above). Stateless.
    static bool IsInsideFolder(const std::string& root, const std::string& key);

private:
    std::int64_t Now() const;
    Stopwatch stopwatch_;
};

}  // namespace host
