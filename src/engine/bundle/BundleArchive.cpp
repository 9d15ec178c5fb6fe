#include "engine/bundle/BundleArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <isa-l/crc.h>
#include <zip.h>

namespace engine {
namespace {

std::string ZipErrorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Reads `file` (of `size` bytes) from its start and compares its CRC-32 with `expected`.
// Leaves the stream back at its start for libzip.
bool MatchesCrc(std::FILE* file, std::uint64_t size, std::int64_t expected, const std::string& path,
                std::string& error) {
    // One block per thread, kept: the workers check file after file without fresh pages.
    constexpr std::size_t kBlock = 256 * 1024;
    thread_local std::unique_ptr<unsigned char[]> block(new unsigned char[kBlock]);
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - done));
        const std::size_t got = std::fread(block.get(), 1, want, file);
        if (got == 0) break;
        crc = crc32_gzip_refl(crc, block.get(), got);
        done += got;
    }
    if (done != size || std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0) {
        error = "cannot read bundle file " + path + " for its checksum";
        return false;
    }
    if (expected != static_cast<std::int64_t>(crc)) {
        error = "bundle file " + path + " fails its checksum: CRC-32 " + std::to_string(crc) +
                ", expected " + std::to_string(expected);
        return false;
    }
    return true;
}

// Opens the archive over `source` (libzip reads its central directory). libzip converts every
// entry's time with mktime(), which glibc runs under its own lock (re-reading the zone file
// when TZ is unset), so parallel opens gain nothing there; one lock of ours around the whole
// directory read makes them take turns once instead of fighting over that lock per entry, and
// lets ThreadSanitizer see the ordering that libc's hidden lock provides. Checksum passes and
// entry reads stay parallel.
zip_t* OpenDirectory(zip_source_t* source, zip_error_t& error) {
    static std::mutex directoryMutex;
    std::lock_guard lock(directoryMutex);
    return zip_open_from_source(source, ZIP_RDONLY, &error);
}

}  // namespace

BundleArchive::~BundleArchive() {
    if (archive_) zip_discard(archive_);
}

std::unique_ptr<BundleArchive> BundleArchive::OpenFile(const std::string& path,
                                                       std::uint64_t offset, std::string& error,
                                                       std::optional<std::int64_t> expectedCrc) {
    // One open of the file serves the size, the checksum pass and libzip, which takes the
    // stream over.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) {
        error = "cannot open bundle file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open bundle file " + path + ": not a regular file";
        std::fclose(file);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size <= offset) {
        error = "bundle file " + path + " is " + std::to_string(size) +
                " bytes, not more than its offset " + std::to_string(offset);
        std::fclose(file);
        return nullptr;
    }
    if (expectedCrc && !MatchesCrc(file, size, *expectedCrc, path, error)) {
        std::fclose(file);
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source =
        zip_source_filep_create(file, offset, static_cast<zip_int64_t>(size - offset), &zipError);
    if (!source) {
        std::fclose(file);
        error = "cannot open bundle file " + path + ": " + ZipErrorText(zipError);
        return nullptr;
    }
    std::unique_ptr<BundleArchive> archive(new BundleArchive);
    archive->archive_ = OpenDirectory(source, zipError);
    if (!archive->archive_) {
        zip_source_free(source);  // closes the file
        error = "bundle file " + path + " is not a zip archive at offset " +
                std::to_string(offset) + ": " + ZipErrorText(zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    if (!archive->Index(error)) return nullptr;
    return archive;
}

std::unique_ptr<BundleArchive> BundleArchive::OpenMemory(std::string bytes, std::uint64_t offset,
                                                         std::string& error) {
    if (bytes.size() <= offset) {
        error = "bundle data is " + std::to_string(bytes.size()) +
                " bytes, not more than its offset " + std::to_string(offset);
        return nullptr;
    }
    std::unique_ptr<BundleArchive> archive(new BundleArchive);
    archive->memory_ = std::move(bytes);
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(archive->memory_.data() + offset,
                                                    archive->memory_.size() - offset, 0, &zipError);
    if (!source) {
        error = "cannot read bundle data: " + ZipErrorText(zipError);
        return nullptr;
    }
    archive->archive_ = OpenDirectory(source, zipError);
    if (!archive->archive_) {
        zip_source_free(source);
        error = "bundle data is not a zip archive at offset " + std::to_string(offset) + ": " +
                ZipErrorText(zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    if (!archive->Index(error)) return nullptr;
    return archive;
}

bool BundleArchive::Index(std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) {
        error = "damaged zip directory";
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw || !*raw) continue;
        std::string name = raw;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (name.back() == '/') continue;  // a folder
        names_.push_back(std::move(name));
        zipIndex_.push_back(static_cast<std::uint64_t>(i));
    }
    return true;
}

bool BundleArchive::Read(std::size_t index, std::string& out, std::string& error) {
    if (index >= zipIndex_.size()) {
        error = "no such entry";
        return false;
    }
    const zip_uint64_t zipIndex = zipIndex_[index];
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, zipIndex, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = std::string("cannot read entry: ") + zip_strerror(archive_);
        return false;
    }
    if (stat.size > kMaxEntrySize) {
        error = "entry too large: " + std::to_string(stat.size) + " bytes";
        return false;
    }
    zip_file_t* file = zip_fopen_index(archive_, zipIndex, 0);
    if (!file) {
        error = std::string("cannot open entry: ") + zip_strerror(archive_);
        return false;
    }
    // The declared size may lie: grow the buffer with the data actually read instead of
    // allocating the declared size up front.
    const std::size_t declared = static_cast<std::size_t>(stat.size);
    out.clear();
    out.reserve(std::min<std::size_t>(declared, std::size_t{1} << 20));
    bool ok = true;
    char block[64 * 1024];
    while (out.size() < declared) {
        const std::size_t want = std::min(sizeof block, declared - out.size());
        const zip_int64_t got = zip_fread(file, block, want);
        if (got <= 0) {
            ok = false;
            break;
        }
        out.append(block, static_cast<std::size_t>(got));
    }
    // Reading past the end makes libzip compare the CRC; it must report the end, not more data.
    char extra;
    if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
    if (!ok) error = std::string("damaged entry: ") + zip_error_strerror(zip_file_get_error(file));
    if (zip_fclose(file) != 0 && ok) {
        ok = false;
        error = "damaged entry";
    }
    if (!ok) out.clear();
    return ok;
}

}  // namespace engine
