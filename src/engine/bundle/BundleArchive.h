#pragma once
// The zip archive inside a content bundle file, opened through libzip at a byte offset.
//
// Bundle file layout:
//   +--------------------+--------------------------------------------+
//   | prefix (32 bytes)  | zip archive (local headers, data, central  |
//   | not part of the    | directory); its offsets count from the     |
//   | bundle             | archive's first byte, not the file's       |
//   +--------------------+--------------------------------------------+
//
// NOT thread safe: one archive is read by one thread at a time (AssetBundle holds a lock).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace engine {

class BundleArchive {
public:
    // Opens the archive that starts `offset` bytes into the file. nullptr with `error` set when
    // the file is missing, shorter than the offset, or not a sound zip archive at that offset.
    // With `expectedCrc` the whole file (prefix included) is read once first and its CRC-32
    // must equal that number; a file that differs (or a negative number) gives nullptr with a
    // checksum error. The last bytes of that read (or, unchecked, one read of the last 64 KiB)
    // also serve libzip's search for the central directory, so no byte is read twice and the
    // file is opened once. The archive keeps the file open and reads entries from it when
    // asked.
    static std::unique_ptr<BundleArchive> OpenFile(
        const std::string& path, std::uint64_t offset, std::string& error,
        std::optional<std::int64_t> expectedCrc = std::nullopt);
    // The same over bytes in memory; the archive keeps them.
    static std::unique_ptr<BundleArchive> OpenMemory(std::string bytes, std::uint64_t offset,
                                                     std::string& error);
    ~BundleArchive();
    BundleArchive(const BundleArchive&) = delete;
    BundleArchive& operator=(const BundleArchive&) = delete;

    // File entries (folders left out) in archive order, with "/" as the separator. Taken once:
    // the names move to the caller (entries are read by their index in that list).
    std::vector<std::string> TakeEntryNames() { return std::move(names_); }
    // Reads entry `index` of EntryNames() whole, checking its CRC. False with `error` set when
    // the entry is damaged or larger than kMaxEntrySize.
    bool Read(std::size_t index, std::string& out, std::string& error);

    static constexpr std::uint64_t kMaxEntrySize = std::uint64_t{256} << 20;

private:
    BundleArchive() = default;
    bool Index(std::string& error);

    zip* archive_ = nullptr;
    std::string memory_;  // backing bytes of OpenMemory
    std::vector<std::string> names_;
    std::vector<std::uint64_t> zipIndex_;
};

}  // namespace engine
