/*
 * Packs and unpacks zip archives through libzip's memory sources, without files on disk. Writing
 * fills a buffer source that is copied out once the archive is closed; reading opens the given
 * bytes in place. Either way, an archive that cannot be opened gives an empty result.
 */
#include "support/ZipBytes.h"

#include <zip.h>

namespace testing_support {

std::string ZipBytes(const ZipEntries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the sink. This second one keeps the written
    // bytes readable until the last zip_source_free.
    zip_source_keep(sink);
    zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(sink);
        return "";
    }
    for (const auto& [name, contents] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // libzip reads the data when the archive is closed, below, while `entries` lives.
        zip_source_t* data = zip_source_buffer(archive, contents.data(), contents.size(), 0);
        // With the overwrite flag a repeated file name replaces the earlier entry instead of
        // failing.
        zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    std::string out;
    if (zip_source_open(sink) == 0) {
        // The position at the end is the archive's size; the read then starts again from 0.
        zip_source_seek(sink, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(sink);
        zip_source_seek(sink, 0, SEEK_SET);
        out.resize(static_cast<std::size_t>(size));
        zip_source_read(sink, out.data(), static_cast<zip_uint64_t>(size));
        zip_source_close(sink);
    }
    zip_source_free(sink);
    return out;
}

ZipEntries UnzipBytes(const std::string& archive) {
    ZipEntries entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // A failed open leaves the source with the caller; a successful one hands it to the
        // archive, and zip_discard frees both.
        if (source) zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
        // An entry that cannot be opened keeps its place, with as many zero bytes as its stated
        // size.
        std::string contents(static_cast<std::size_t>(stat.size), '\0');
        if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(file, contents.data(), contents.size());
            zip_fclose(file);
        }
        entries.emplace_back(stat.name, std::move(contents));
    }
    zip_discard(zip);
    return entries;
}

}  // namespace testing_support
