/*
 * Turns byte arrays into gzip streams and back with zlib, and unpacks zip archives from a file or
 * from memory with libzip. The short overloads add the stored password and forward to the ones
 * that do the work. Both unpackers walk the entries in index order, let PathGuard turn each name
 * into a target path, create the folders and hand file entries to one shared writer that copies
 * them in small pieces. Library handles sit in unique_ptrs, so an early return releases them.
 */
#include "host/util/ZipUtil.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <zip.h>
#include <zlib.h>

#include "host/logging/_l.h"
#include "host/util/PathGuard.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kInflateBuffer = 1024;
constexpr std::size_t kEntryBuffer = 2048;

// A function-local static is built on first use, so the password is ready even for a call made
// during another file's static initialisation.
std::string& Password() {
    static std::string password;
    return password;
}

// zip_discard closes the archive without writing anything back, which fits the read-only opening
// in both unpackers.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Both separators count, so a folder entry is recognised whether its name reads "res/" or "res\".
bool EndsWithSeparator(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Copies one entry into `target` through a fixed buffer, replacing any existing file.
bool WriteEntry(zip_t* archive, zip_uint64_t index, const fs::path& target, std::string* error) {
    // Removing first means that fopen creates a new file; with "wb" alone an existing link would
    // be followed and its destination overwritten. The result is ignored because a missing file is
    // the usual case. The old file is already gone if the entry then fails to open.
    std::error_code ignored;
    fs::remove(target, ignored);
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry) {
        *error = std::string("cannot open entry: ") + zip_strerror(archive);
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out) {
        *error = "cannot create " + target.string();
        return false;
    }
    char buffer[kEntryBuffer];
    for (;;) {
        // zip_fread gives the number of bytes read, 0 at the end of the entry and a negative value
        // on error. An entry of 5000 bytes arrives as 2048, 2048 and 904, so memory use does not
        // grow with the entry.
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) {
            *error = std::string("cannot read entry: ") + zip_file_strerror(entry.get());
            return false;
        }
        if (got == 0) break;
        if (std::fwrite(buffer, 1, static_cast<std::size_t>(got), out.get()) !=
            static_cast<std::size_t>(got)) {
            *error = "cannot write " + target.string();
            return false;
        }
    }
    // FileCloser drops the result of fclose, so buffered data is flushed here, where a full disk
    // can still be reported.
    if (std::fflush(out.get()) != 0) {
        *error = "cannot write " + target.string();
        return false;
    }
    return true;
}

}  // namespace

void ZipUtil::SetZipPassword(std::string password) {
    Password() = std::move(password);
}

const std::string& ZipUtil::ZipPassword() {
    return Password();
}

std::optional<std::vector<std::uint8_t>> ZipUtil::zip(const std::vector<std::uint8_t>& rawData) {
    return zip(rawData, ZipPassword());
}

std::optional<std::vector<std::uint8_t>> ZipUtil::zip(std::string_view data) {
    return zip(std::vector<std::uint8_t>(data.begin(), data.end()), ZipPassword());
}

std::optional<std::vector<std::uint8_t>> ZipUtil::zip(const std::vector<std::uint8_t>& rawData,
                                                      const std::string&) {
    z_stream stream{};
    // 15 window bits + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        _l::e(std::runtime_error("ZipUtil.zip: cannot start the compressor"));
        return std::nullopt;
    }
    // deflateBound gives the worst-case size for the settings just made, so it has to follow
    // deflateInit2. With that much room a single deflate call with Z_FINISH can complete the
    // stream, and no output loop is needed.
    std::vector<std::uint8_t> out(deflateBound(&stream, rawData.size()));
    stream.next_in = const_cast<Bytef*>(rawData.data());
    stream.avail_in = static_cast<uInt>(rawData.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    // Z_STREAM_END alone means that all input was consumed and the trailer written; Z_OK here
    // would be an unfinished stream.
    if (status != Z_STREAM_END) {
        _l::e(std::runtime_error("ZipUtil.zip: compression failed"));
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::optional<std::vector<std::uint8_t>> ZipUtil::unzip(
    const std::vector<std::uint8_t>& byteDatas) {
    return unzip(byteDatas, ZipPassword());
}

std::optional<std::vector<std::uint8_t>> ZipUtil::unzip(const std::vector<std::uint8_t>& byteDatas,
                                                        const std::string&) {
    z_stream stream{};
    // The added 16 makes inflate accept the gzip wrapper only, matching zip; a plain zlib stream
    // ends in a data error.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        _l::e("ZipUtil.unzip: cannot start the decompressor");
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(byteDatas.data());
    stream.avail_in = static_cast<uInt>(byteDatas.size());
    std::vector<std::uint8_t> result;
    std::uint8_t buffer[kInflateBuffer];
    int status = Z_OK;
    // Each pass refills the same buffer and appends what inflate produced: 2500 bytes come out as
    // 1024, 1024 and 452. Empty input also leaves the loop without Z_STREAM_END and so gives
    // nothing.
    while (status == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_OK || status == Z_STREAM_END) {
            result.insert(result.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        }
        // No progress possible: the input ended before the stream did.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        _l::e("ZipUtil.unzip: not a complete gzip stream ({0} bytes)", byteDatas.size());
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> ZipUtil::unzipStr(const std::vector<std::uint8_t>& byteDatas) {
    const auto bytes = unzip(byteDatas);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool ZipUtil::unZip(const std::string& FileToUpZip, const std::string& ZipedFolder) {
    std::error_code ec;
    // The error_code overload does not throw; a missing path or a folder gives false without a log
    // entry.
    if (!fs::is_regular_file(FileToUpZip, ec)) return false;
    // A failure here is not checked; it shows up when WriteEntry cannot create its file.
    fs::create_directories(ZipedFolder, ec);
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(FileToUpZip.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        // Without an archive object there is only the integer code, so a temporary zip_error_t
        // supplies the text. That text belongs to it, so zip_error_fini comes after the log call.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        _l::e("unZip cannot open " + FileToUpZip + ": " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
        if (!raw || raw[0] == '\0') continue;
        const std::string name = raw;
        const std::optional<std::string> joined = PathGuard::Join(ZipedFolder, name);
        if (!joined) {
            _l::w("unZip skips an entry outside the folder:" + name);
            continue;
        }
        const std::string& target = *joined;
        if (EndsWithSeparator(name)) {
            fs::create_directories(target, ec);
            continue;
        }
        // An archive may list a file without, or before, an entry for its folder, so the parent is
        // created for each file.
        fs::create_directories(fs::path(target).parent_path(), ec);
        std::string error;
        if (!WriteEntry(archive.get(), i, target, &error)) {
            _l::e("unZip " + FileToUpZip + ": " + error);
            return false;
        }
    }
    return true;
}

bool ZipUtil::unApk(const std::vector<std::uint8_t>& datas, const std::string& ZipedFolder,
                    const std::function<void(double)>& pro) {
    // The try block also covers exceptions from `pro` and from path or memory operations, which
    // become a log entry and false.
    try {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. It is borrowed, not copied, so `datas` must
        // outlive the archive.
        zip_source_t* source = zip_source_buffer_create(datas.data(), datas.size(), 0, &error);
        if (!source) {
            _l::e(std::runtime_error(std::string("unApk: ") + zip_error_strerror(&error)));
            zip_error_fini(&error);
            return false;
        }
        std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!archive) {
            // zip_open_from_source takes over the source only on success; after a failure it must
            // be freed here, while on the normal path the archive frees it.
            zip_source_free(source);
            _l::e(std::runtime_error(std::string("unApk: ") + zip_error_strerror(&error)));
            zip_error_fini(&error);
            return false;
        }
        zip_error_fini(&error);
        std::error_code ec;
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        double total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive.get(), i, ZIP_FL_ENC_GUESS, &stat) != 0 || !stat.name) {
                continue;
            }
            std::string name = stat.name;
            if (name.empty()) continue;
            // The size is added before the entry is written, and also for entries skipped below.
            // With a 1000-byte archive and files of 600 and 900 bytes, `pro` receives 0.6 and then
            // 1.5.
            if (stat.valid & ZIP_STAT_SIZE) total += static_cast<double>(stat.size);
            if (pro && !EndsWithSeparator(name)) {
                pro(datas.empty() ? 0.0 : total / static_cast<double>(datas.size()));
            }
            const bool folder = EndsWithSeparator(name);
            // Backslashes become slashes before the join, so "a\b.txt" is checked and unpacked as
            // b.txt in folder a.
            for (char& c : name) {
                if (c == '\\') c = '/';
            }
            std::string root = ZipedFolder;
            if (!root.empty() && root.back() != '/') root += '/';
            const std::optional<std::string> joined = PathGuard::Join(root, name);
            if (!joined) {
                _l::w("unApk skips an entry outside the folder:" + name);
                continue;
            }
            const fs::path target = *joined;
            if (folder) {
                fs::create_directories(target, ec);
                continue;
            }
            fs::create_directories(target.parent_path(), ec);
            std::string failure;
            if (!WriteEntry(archive.get(), i, target, &failure)) {
                _l::e(std::runtime_error("unApk: " + failure));
                return false;
            }
        }
        return true;
    } catch (const std::exception& ex) {
        _l::e(ex);
        return false;
    }
}

}  // namespace host
