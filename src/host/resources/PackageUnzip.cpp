// PackageUnzip: unpacking a downloaded package into the writable folder (see PackageUnzip.h).

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/logging/_l.h"
#include "host/resources/PackageUnzip.h"
#include "host/util/FileUtils.h"
#include "host/util/PathGuard.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBuffer = 2048;

// zip_discard closes without writing anything back, which suits an archive opened read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
// Closes the output when an exception leaves the loop; the normal path closes it by hand to see
// the result.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Marks folder entries. Both separators count, as some archives store names with backslashes.
bool EndsWithSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Thrown to leave both loops at once. It does not derive from std::exception, so a requested stop
// is kept apart from a failure.
struct Stopped {};

}  // namespace

PackageUnzip::Result PackageUnzip::UnzipFiles(const std::string& archivePath,
                                              const std::string& folder,
                                              const std::atomic<bool>& stop) {
    FileUtils& files = FileUtils::Instance();
    if (files.ExistFile(archivePath)) {
        files.CreateDic(folder);
        // Declared outside the loop so that it outlives each entry opened from it; entries are
        // closed before their archive.
        std::unique_ptr<zip_t, ArchiveCloser> archive;
        try {
            int code = 0;
            archive.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
            if (!archive) {
                zip_error_t error;
                zip_error_init_with_code(&error, code);
                // The text is copied before zip_error_fini, which frees the string that
                // zip_error_strerror returned.
                std::string text = std::string("cannot open the archive ") + archivePath + ": " +
                                   zip_error_strerror(&error);
                zip_error_fini(&error);
                throw std::runtime_error(text);
            }
            const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
            std::vector<char> buffer(kCopyBuffer);
            for (zip_int64_t i = 0; i < count; ++i) {
                // Checked per entry as well as per block, because folder entries and skipped names
                // never reach the block loop. An archive with no entries falls through to Done.
                if (stop.load(std::memory_order_relaxed)) throw Stopped{};
                const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
                if (!raw || !*raw) continue;
                const std::string name = raw;
                _l::l("ThreadUnzipFiles:{0}", folder + name);
                // Checked before any folder of the entry is created: a link already in the
                // writable folder must not let an entry make folders outside it.
                const std::optional<std::string> joined = PathGuard::Join(folder, name);
                if (!joined) {
                    _l::w("ThreadUnzipFiles skips an entry outside the folder:" + name);
                    continue;
                }
                const std::string& target = *joined;
                if (EndsWithSeparator(name)) {
                    if (!files.CreateDic(target))
                        throw std::runtime_error("cannot create the folder " + target);
                    continue;
                }
                // An archive need not list its folders: a lone entry "a/b/c.txt" still needs "a/b"
                // to exist before fopen.
                const std::string parent = fs::path(target).parent_path().string();
                if (!files.CreateDic(parent))
                    throw std::runtime_error("cannot create the folder " + parent);
                // Unpacking replaces what is there, so if an archive holds the same name twice,
                // the later entry wins.
                files.DelFile(target);

                std::unique_ptr<zip_file_t, EntryCloser> entry(
                    zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
                if (!entry)
                    throw std::runtime_error("cannot read the entry " + name + ": " +
                                             zip_strerror(archive.get()));
                // Opened only after the entry could be opened, so an unreadable entry does not
                // leave a new empty file.
                std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
                if (!out) throw std::runtime_error("cannot create the file " + target);
                for (;;) {
                    if (stop.load(std::memory_order_relaxed)) throw Stopped{};
                    // Returns the bytes read, 0 at the end and a negative value on error: an entry
                    // of 5000 bytes comes as 2048, 2048, 904 and then 0.
                    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
                    if (got < 0)
                        throw std::runtime_error("cannot read the entry " + name + ": " +
                                                 zip_file_strerror(entry.get()));
                    if (got == 0) break;
                    // A short write counts as failure, for example when the disk is full.
                    if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out.get()) !=
                        static_cast<std::size_t>(got))
                        throw std::runtime_error("cannot write the file " + target);
                }
                // Closing flushes the last buffered bytes, so a write error may show only here.
                // release() gives up ownership first, or FileCloser would close the file a second
                // time.
                if (std::fclose(out.release()) != 0)
                    throw std::runtime_error("cannot write the file " + target);
            }
        } catch (const Stopped&) {
            // Nothing is rolled back: files already unpacked stay, and the one in progress keeps
            // the blocks written so far. The same holds for Failed.
            _l::w("ThreadUnzipFiles stopped:" + archivePath);
            return Result::Stopped;
        } catch (const std::exception& ex) {
            _l::e(ex);
            return Result::Failed;
        } catch (...) {
            _l::e("ThreadUnzipFiles failed:" + archivePath);
            return Result::Failed;
        }
        return Result::Done;  // the archive is closed in every case (unique_ptr)
    }
    return Result::Missing;
}

}  // namespace host
