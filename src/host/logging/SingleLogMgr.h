#pragma once
// SingleLogMgr: one plain-text file of error reports, "log.txt" in the writable per-app data
// folder. The first report of a run replaces whatever an earlier run left; later reports are
// appended, each followed by a separator line with the local date and time:
//
//   <report>\r\n======================yyyy-MM-dd HH:mm:ss======================\r\n\n
//
// Reports never fail towards the caller: file errors are logged through `_l::e`.
// Safe to call from any thread (one lock around each report).

#include <exception>
#include <mutex>
#include <string>

namespace host {

class SingleLogMgr {
public:
    static SingleLogMgr& Instance();
    // Drops the instance; the next Instance() starts a fresh one that replaces the file again.
    static void Dispose();

    void WriteLog(const std::string& msg);
    // Writes "{0}\r\n{1}": the exception's message, then its type.
    void WriteLog(const std::exception& e);

    // Sets the file path, replaces any file there by an empty one and logs
    // "single log path:" + path. The first WriteLog calls it.
    void Init();

    // The file's path; empty until the first report.
    std::string logFilePath() const;
    bool inited() const;

private:
    SingleLogMgr() = default;
    void InitLocked();

    mutable std::mutex mutex_;
    std::string logFilePath_;
    bool inited_ = false;
};

}  // namespace host
