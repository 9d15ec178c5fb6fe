#pragma once
// PackageUnzip: the unpacking of a downloaded ".zip" package into the writable folder, the body
// of DownloadMgr's unzip worker.
//
// Entry by entry: an empty name is skipped; the target is `folder` + name; a name ending in "/"
// or "\" is a folder; for a file its parent folder is created, an existing file at the target
// deleted, and the entry copied through a 2048-byte buffer. A name that fails PathGuard::Join
// (absolute, a drive, "..", or led out of the folder by a link already in it) is skipped with a
// warning before any folder of it is created. Every target is logged ("ThreadUnzipFiles:{0}").
//
// Stateless; safe from any thread (it uses FileUtils' stateless file operations, PathGuard and
// the log facade). `stop` is checked before every entry and every 2048-byte block.

#include <atomic>
#include <string>

namespace host {

class PackageUnzip {
public:
    enum class Result {
        Missing,  // no archive file: nothing done
        Done,     // every entry unpacked or skipped
        Failed,   // a damaged archive or a file that could not be written (logged); entries
                  // unpacked before stay
        Stopped,  // `stop` was set
    };
    static Result UnzipFiles(const std::string& archivePath, const std::string& folder,
                             const std::atomic<bool>& stop);
};

}  // namespace host
