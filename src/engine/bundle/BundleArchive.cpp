#include "engine/bundle/BundleArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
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

// Bytes at the end of the archive that OpenFile keeps for libzip, which looks for the end
// record in its last 64 KiB + 77 bytes (the longest archive comment, the end record and the
// zip64 locator) and then reads the central directory just before the end record. An unchecked
// open reads only that search window. A checked open reads every byte anyway, in blocks from
// the front, and keeps its last read: more than 128 KiB (or the whole of a smaller file), so a
// directory of up to about 60 KiB is served from them too. Other reads go to the file.
constexpr std::uint64_t kEndWindow = 65535 + 22 + 20;
constexpr std::uint64_t kTailBytes = 128 * 1024;
// The block of the checksum pass (kept in the L2 cache between the read and the CRC).
constexpr std::size_t kCrcBlock = 256 * 1024;
constexpr std::size_t kPage = 4096;
// The checksum pass reads blocks while more than this is left, then the rest at once.
constexpr std::size_t kOpenBuffer = kCrcBlock + kTailBytes + kPage;

// One buffer per thread, kept: the bundle workers open file after file without fresh pages.
// Only used inside one OpenFile call on its own thread. The kernel's copy of file bytes into
// it runs about a third slower when the destination does not start at the same place within a
// page (cache line) as the file offset it copies from: the buffer is page-aligned, the
// checksum pass reads at page offsets of the file, and the search window is read at its
// offset's place within a page.
struct alignas(kPage) OpenBuffer {
    unsigned char bytes[kOpenBuffer];
};
unsigned char* ThreadBuffer() {
    thread_local const std::unique_ptr<OpenBuffer> buffer(new OpenBuffer);
    return buffer->bytes;
}

// Reads exactly `size` bytes at `at`; false on an error or an early end of file.
bool ReadFully(int fd, unsigned char* out, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) errno = EIO;  // the file ended early
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::uint32_t Le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t Le32(const unsigned char* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// Where the central directory starts, when the archive (of `length` bytes, whose last
// `tailSize` bytes are in `tail`) ends in the plain form that bundle writers give it: a 22-byte
// end record with no comment and no zip64 fields, right after a central directory of one disk
// that ends where the end record starts, with no zip64 locator before it. Otherwise 0.
std::uint64_t PlainDirectoryStart(const unsigned char* tail, std::uint64_t tailSize,
                                  std::uint64_t length) {
    constexpr std::uint64_t kEndRecord = 22;
    constexpr std::uint64_t kZip64Locator = 20;
    if (tailSize < kEndRecord + kZip64Locator) return 0;
    const unsigned char* end = tail + (tailSize - kEndRecord);
    if (Le32(end) != 0x06054b50 || Le16(end + 4) != 0 || Le16(end + 6) != 0 ||
        Le16(end + 8) != Le16(end + 10) || Le16(end + 10) == 0xffff || Le16(end + 20) != 0)
        return 0;
    const std::uint64_t size = Le32(end + 12);
    const std::uint64_t start = Le32(end + 16);
    if (size == 0xffffffff || start == 0xffffffff || start + size != length - kEndRecord) return 0;
    if (Le32(end - kZip64Locator) == 0x07064b50) return 0;
    return start;
}

// The libzip source of an archive that starts `offset` bytes into an open file. Reads go to the
// file with pread (the source keeps its own position), except that while `tail` is set, reads
// that fall wholly inside the last `tailSize` bytes are answered from it: those are the bytes
// the open's checksum pass (or its read-ahead) has just read, so libzip's search for the end
// record does not read them again. OpenFile clears `tail` before it returns; the source owns
// the descriptor and closes it when libzip frees the source.
//
// While the archive is opened, libzip reads its last 64 KiB to find the end record: it scans
// them from the front for the record's signature and reads the central directory and the
// record; the entries' data in front of the directory plays no part in it. When the archive
// ends in the plain form (PlainDirectoryStart, `unusedBefore` > 0), those bytes of the tail are
// answered as zeros: the scan then passes them without stopping at every "P" of the data (and
// cannot mistake a signature inside an entry for the end record). Entry reads come after the
// open, from the file.
struct FileSource {
    int fd = -1;
    std::uint64_t offset = 0;  // where the archive starts in the file
    std::uint64_t length = 0;  // the archive's bytes (file size - offset)
    std::uint64_t position = 0;
    const unsigned char* tail = nullptr;
    std::uint64_t tailSize = 0;
    std::uint64_t unusedBefore = 0;  // tail bytes before this archive offset are answered as 0
    zip_error_t error{};

    FileSource() { zip_error_init(&error); }
    ~FileSource() {
        zip_error_fini(&error);
        if (fd >= 0) close(fd);
    }

    zip_int64_t Read(unsigned char* out, std::uint64_t want) {
        const std::uint64_t size = std::min(want, length - std::min(position, length));
        const std::uint64_t tailStart = length - tailSize;
        if (tail && position >= tailStart) {
            const std::uint64_t zeros =
                std::min(size, unusedBefore - std::min(unusedBefore, position));
            std::memset(out, 0, static_cast<std::size_t>(zeros));
            std::memcpy(out + zeros, tail + (position + zeros - tailStart),
                        static_cast<std::size_t>(size - zeros));
        } else if (!ReadFully(fd, out, static_cast<std::size_t>(size), offset + position)) {
            zip_error_set(&error, ZIP_ER_READ, errno);
            return -1;
        }
        position += size;
        return static_cast<zip_int64_t>(size);
    }

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<FileSource*>(state);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                self->position = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return self->Read(static_cast<unsigned char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                stat->size = self->length;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, len);
            case ZIP_SOURCE_FREE:
                delete self;
                return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to = zip_source_seek_compute_offset(self->position, self->length,
                                                                      data, len, &self->error);
                if (to < 0) return -1;
                self->position = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(self->position);
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_SEEKABLE;
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// Reads the end of the file (of `size` bytes, the archive being its last `length`) into the
// thread's buffer and points `tail` at the last `tailSize` bytes of the archive there; with
// `expectedCrc` every byte before them as well (each byte read once), comparing the CRC-32 of
// the whole file with it.
bool ReadEnd(int fd, std::uint64_t size, std::uint64_t length,
             std::optional<std::int64_t> expectedCrc, const std::string& path,
             const unsigned char*& tail, std::uint64_t& tailSize, std::string& error) {
    unsigned char* const buffer = ThreadBuffer();
    if (!expectedCrc) {
        tailSize = std::min(length, kEndWindow);
        const std::uint64_t from = size - tailSize;
        unsigned char* const into = buffer + from % kPage;
        if (!ReadFully(fd, into, static_cast<std::size_t>(tailSize), from)) {
            error = "cannot read bundle file " + path;
            return false;
        }
        tail = into;
        return true;
    }
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    bool ok = true;
    for (; ok && size - done > kOpenBuffer; done += kCrcBlock) {
        ok = ReadFully(fd, buffer, kCrcBlock, done);
        if (ok) crc = crc32_gzip_refl(crc, buffer, kCrcBlock);
    }
    const auto last = static_cast<std::size_t>(size - done);
    if (!ok || !ReadFully(fd, buffer, last, done)) {
        error = "cannot read bundle file " + path + " for its checksum";
        return false;
    }
    crc = crc32_gzip_refl(crc, buffer, last);
    if (*expectedCrc != static_cast<std::int64_t>(crc)) {
        error = "bundle file " + path + " fails its checksum: CRC-32 " + std::to_string(crc) +
                ", expected " + std::to_string(*expectedCrc);
        return false;
    }
    tailSize = std::min<std::uint64_t>(last, length);
    tail = buffer + (last - tailSize);
    return true;
}

// Opens the archive over `source` (libzip reads its central directory). libzip converts every
// entry's time with mktime(). With TZ unset, glibc re-reads the zone file for every conversion
// and replaces its copy of the zone's name, under a lock of its own that ThreadSanitizer cannot
// see: there the directory reads take turns under one lock of ours (once per open instead of a
// fight over glibc's lock per entry, and an ordering ThreadSanitizer sees). With TZ set, as the
// host sets it before it starts any thread, a conversion only reads the zone glibc has settled
// (settled here once, ordered by std::call_once), so directory reads run in parallel: taking
// turns there made the loading workers queue behind each other, and the futex hand-offs cost
// as much CPU as the directory reads themselves.
zip_t* OpenDirectory(zip_source_t* source, zip_error_t& error) {
    const char* zone = std::getenv("TZ");
    if (zone && *zone) {
        static std::once_flag settled;
        std::call_once(settled, [] { tzset(); });
        return zip_open_from_source(source, ZIP_RDONLY, &error);
    }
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
    // One open of the file serves the size, the checksum pass, libzip's directory read and the
    // entry reads later on. The source owns the descriptor from here on.
    auto source = std::make_unique<FileSource>();
    source->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source->fd < 0) {
        error = "cannot open bundle file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "cannot open bundle file " + path + ": not a regular file";
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size <= offset) {
        error = "bundle file " + path + " is " + std::to_string(size) +
                " bytes, not more than its offset " + std::to_string(offset);
        return nullptr;
    }
    source->offset = offset;
    source->length = size - offset;
    const unsigned char* tail = nullptr;
    if (!ReadEnd(source->fd, size, source->length, expectedCrc, path, tail, source->tailSize,
                 error))
        return nullptr;
    source->tail = tail;
    source->unusedBefore = PlainDirectoryStart(tail, source->tailSize, source->length);
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* zipSource =
        zip_source_function_create(&FileSource::Callback, source.get(), &zipError);
    if (!zipSource) {
        error = "cannot open bundle file " + path + ": " + ZipErrorText(zipError);
        return nullptr;
    }
    FileSource* const owned = source.release();  // libzip frees it with the source
    std::unique_ptr<BundleArchive> archive(new BundleArchive);
    archive->archive_ = OpenDirectory(zipSource, zipError);
    if (!archive->archive_) {
        zip_source_free(zipSource);  // frees `owned` and closes the file
        error = "bundle file " + path + " is not a zip archive at offset " +
                std::to_string(offset) + ": " + ZipErrorText(zipError);
        return nullptr;
    }
    // The thread's buffer is reused by its next open: entries are read from the file.
    owned->tail = nullptr;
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
    // libzip has read every entry of the directory already: the count is bounded by it.
    names_.reserve(static_cast<std::size_t>(count));
    zipIndex_.reserve(static_cast<std::size_t>(count));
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
