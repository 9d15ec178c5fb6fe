#pragma once
// ResManifest: reading and writing the three manifests of content bundles.
//
//   "constRes.dat"    packaged read-only content folder; JSON array of DynamicResData
//                     (written by the content build only)
//   "downloadRes.dat" writable per-app data folder; compact JSON array of DynamicResData,
//                     keys in the order Name, ResName, Crc, Path, Size; rewritten whole
//                     (atomically) from the in-memory map whenever it changes
//   "res_crc.txt"     writable per-app data folder; ResCrcTempData (see ResCrcTempData.h),
//                     trusted only while the CRC-32 of its text equals the stored ResCrc
//
// JSON keys match member names exactly (case included); absent keys keep their defaults, a
// JSON null text reads as "" and a whole number where a text belongs reads as its digits. A
// member of another wrong type (a text for Size, a fraction, a number beyond 32 bits, an object
// for a text) makes the whole text invalid, and so does a file name ("ResName", "FileName")
// that fails PathGuard::IsSafeName (empty, absolute, a drive, a ".." segment): such a name
// would become a local path outside the "resdata/" folder. Texts are UTF-8.
//
// Parsing and writing are stateless and safe from any thread; the file helpers use FileUtils
// (main thread).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/resources/DynamicResMap.h"
#include "host/resources/ResCrcTempData.h"

namespace host {

class ResManifest {
public:
    static constexpr const char* kPackageManifest = "constRes.dat";
    static constexpr const char* kDownloadRecord = "downloadRes.dat";
    static constexpr const char* kStandardManifest = "res_crc.txt";

    enum class ListKind {
        Records,  // a JSON array (possibly empty): replaces a map's contents
        Null,     // empty text or JSON null: leaves a map as it was
        Invalid,  // not JSON, not an array of record objects, or a member of the wrong type
    };
    struct ResList {
        ListKind kind = ListKind::Null;
        std::vector<DynamicResData> records;
        std::string refusedName;  // Invalid because of this file name ("\"\"" for an empty one)
    };

    static ResList ParseResList(std::string_view text);
    static std::string WriteResList(const std::vector<DynamicResData>& records);
    static std::string WriteResList(const DynamicResMap& map) {
        return WriteResList(map.records());
    }

    // Nothing when the text is not the object above (null included); when a file name was the
    // reason, it goes to `refusedName` ("\"\"" for an empty one).
    static std::optional<ResCrcTempData> ParseResCrc(std::string_view text,
                                                     std::string* refusedName = nullptr);
    static std::string WriteResCrc(const ResCrcTempData& manifest);
    // The standard manifest's entries mapped onto bundle records, in order.
    static std::vector<DynamicResData> ToDynamicResData(const ResCrcTempData& manifest);

    // The CRC-32 of the text's bytes as unsigned decimal digits.
    static std::string CrcText(std::string_view text);
    // Whether CrcText(text) equals `storedCrc` as text (so "0123" never matches 123).
    static bool CrcMatches(std::string_view text, std::string_view storedCrc);

    // Applies a list read from `path` to `map`: ListKind::Records replaces its contents, the
    // other kinds leave it. A missing file gives ListKind::Null with `exists` false.
    static ListKind LoadResList(const std::string& path, DynamicResMap& map,
                                bool* exists = nullptr);
    // Writes the map to `path` (UTF-8, no byte-order mark, replaced atomically).
    static bool SaveResList(const std::string& path, const DynamicResMap& map);
};

}  // namespace host
