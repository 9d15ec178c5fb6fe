/*
 * Translates an event value into its fixed text, which is a string literal, so callers need not
 * free or copy it.
 */
#include "host/resources/DownloadEventType.h"

namespace host {

const char* DownloadEventTypeName(DownloadEventType type) {
    switch (type) {
        case DownloadEventType::DOWNLOAD:
            return "DOWNLOAD";
        case DownloadEventType::DOWNLOAD_FINISHED:
            return "DOWNLOAD_FINISHED";
        case DownloadEventType::DOWNLOAD_ERROR:
            return "DOWNLOAD_ERROR";
        case DownloadEventType::VERIFY_CRC:
            return "VERIFY_CRC";
        case DownloadEventType::CRC_ERROR:
            return "CRC_ERROR";
        case DownloadEventType::UNZIP:
            return "UNZIP";
        case DownloadEventType::UNZIP_ERROR:
            return "UNZIP_ERROR";
        case DownloadEventType::SINGLE_HANDLED:
            return "SINGLE_HANDLED";
        case DownloadEventType::FINISHED:
            return "FINISHED";
    }
    // Reached only by a number cast to the enum, such as 9. Without a default case, compilers can
    // warn when a new enumerator is not handled above.
    return "";
}

}  // namespace host
