#pragma once
// ZipUtil: gzip byte arrays (zlib) and unpacking of zip archives (libzip).
//
// Compressed byte arrays are single-member gzip streams (RFC 1952). The "password" arguments
// exist for the callers' sake: gzip has none and they are not used. The default password is a
// deployment setting handed over with SetZipPassword; it is never logged.
//
// Archive entries are written below the destination folder only: an entry whose name fails
// PathGuard (absolute, a drive, a ".." segment, or led out of the folder by a link already in
// it) is skipped with a warning, before any folder of it is created.
//
// SetZipPassword is NOT thread safe (call it at start-up). The other operations keep no state
// and are safe from any thread (the download workers unpack on their own thread).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class ZipUtil {
public:
    static void SetZipPassword(std::string password);
    static const std::string& ZipPassword();

    // The gzip stream of the bytes; nothing (after an error log) when compression fails.
    static std::optional<std::vector<std::uint8_t>> zip(const std::vector<std::uint8_t>& rawData);
    static std::optional<std::vector<std::uint8_t>> zip(std::string_view data);
    static std::optional<std::vector<std::uint8_t>> zip(const std::vector<std::uint8_t>& rawData,
                                                        const std::string& password);

    // All decompressed bytes of a gzip stream; nothing (after an error log) when the data is
    // not a complete, valid gzip stream.
    static std::optional<std::vector<std::uint8_t>> unzip(
        const std::vector<std::uint8_t>& byteDatas);
    static std::optional<std::vector<std::uint8_t>> unzip(
        const std::vector<std::uint8_t>& byteDatas, const std::string& password);
    // unzip, as text; nothing when unzip fails.
    static std::optional<std::string> unzipStr(const std::vector<std::uint8_t>& byteDatas);

    // Unpacks the zip archive file into `ZipedFolder` (created when missing; names are joined
    // to it, so it should end with "/"). A missing archive does nothing and gives false. Returns
    // false (after an error log) when the archive cannot be read or a file cannot be written;
    // entries written before the failure stay.
    static bool unZip(const std::string& FileToUpZip, const std::string& ZipedFolder);

    // Unpacks a zip archive held in memory into `ZipedFolder`. For every file entry `pro` (when
    // set) receives the running sum of uncompressed sizes divided by the archive's length (so it
    // can exceed 1). Returns false after an error log on any failure.
    static bool unApk(const std::vector<std::uint8_t>& datas, const std::string& ZipedFolder,
                      const std::function<void(double)>& pro);
};

}  // namespace host
