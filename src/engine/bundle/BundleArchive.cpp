#include "engine/bundle/BundleArchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <zip.h>

namespace engine {
namespace {

std::string ZipErrorText(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

BundleArchive::~BundleArchive() {
    if (archive_) zip_discard(archive_);
}

std::unique_ptr<BundleArchive> BundleArchive::OpenFile(const std::string& path,
                                                       std::uint64_t offset, std::string& error) {
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot open bundle file " + path + ": " + code.message();
        return nullptr;
    }
    if (size <= offset) {
        error = "bundle file " + path + " is " + std::to_string(size) +
                " bytes, not more than its offset " + std::to_string(offset);
        return nullptr;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_file_create(
        path.c_str(), offset, static_cast<zip_int64_t>(size - offset), &zipError);
    if (!source) {
        error = "cannot open bundle file " + path + ": " + ZipErrorText(zipError);
        return nullptr;
    }
    std::unique_ptr<BundleArchive> archive(new BundleArchive);
    archive->archive_ = zip_open_from_source(source, ZIP_RDONLY, &zipError);
    if (!archive->archive_) {
        zip_source_free(source);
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
    archive->archive_ = zip_open_from_source(source, ZIP_RDONLY, &zipError);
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
