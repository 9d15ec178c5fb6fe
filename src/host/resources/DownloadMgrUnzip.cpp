// The unzip worker of DownloadMgr. It runs on its own thread: it reads only the archive path and
// the folder it was handed (copies), calls only PackageUnzip (thread-safe: FileUtils' stateless
// file operations, PathGuard, the log facade), and writes only the component's atomic flags:
// unzipError first, isUnzipDone last (release), so that the main thread, which acquires
// isUnzipDone, sees the final unzipError. It ends on its own when the archive is done, or early
// when stopUnzip is set (checked for every 2048-byte block); the component joins it.

#include "host/resources/DownloadMgr.h"
#include "host/resources/PackageUnzip.h"

namespace host {

void DownloadMgr::ThreadUnzipFiles(std::string archivePath, std::string folder) {
    isUnzipDone_.store(false, std::memory_order_release);
    switch (PackageUnzip::UnzipFiles(archivePath, folder, stopUnzip_)) {
        case PackageUnzip::Result::Done:
            unzipError_.store(false, std::memory_order_release);
            break;
        case PackageUnzip::Result::Failed:
        case PackageUnzip::Result::Stopped:
            unzipError_.store(true, std::memory_order_release);
            break;
        case PackageUnzip::Result::Missing:
            break;  // nothing unpacked; unzipError keeps its value
    }
    isUnzipDone_.store(true, std::memory_order_release);
}

}  // namespace host
