/*
 * Collects named byte strings and turns them into one bundle: the prefix, then a zip archive that
 * libzip builds in a memory buffer. Adding files and setting the prefix only change members;
 * ToBytes builds the archive from them afresh on each call, and WriteFile puts that result on
 * disk. Failures come back as nullopt or false, with a text for callers that passed an error
 * string.
 */
#include "engine/bundle/BundleWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <zip.h>

#include "engine/bundle/AssetBundle.h"

namespace engine {
namespace {
constexpr zip_uint16_t kEntryDosTime = 0;                                    // 00:00:00
// The year since 1980 sits from bit 9 up, the month in bits 5 to 8 and the day in the low five:
// 10240 + 32 + 1 = 10273.
constexpr zip_uint16_t kEntryDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;  // 2000-01-01

void SetError(std::string* out, std::string text) {
    if (out) *out = std::move(text);
}

// libzip writes nothing for an archive without files; this is the end-of-directory record
// that an empty zip consists of.
std::string EmptyZip() {
    // The explicit length takes just the four signature bytes; with 18 zeros they make 22 bytes, a
    // record with no entries and no comment.
    std::string record("PK\x05\x06", 4);
    record.append(18, '\0');
    return record;
}

}  // namespace

void BundleWriter::Add(std::string path, std::string bytes) {
    // A replaced file keeps its place in the archive order. The search is linear, so adding n
    // different files costs about n * n / 2 comparisons.
    for (Entry& entry : entries_) {
        if (entry.path == path) {
            entry.bytes = std::move(bytes);
            return;
        }
    }
    entries_.push_back({std::move(path), std::move(bytes)});
}

void BundleWriter::SetPrefix(std::string_view prefix) {
    prefix_.assign(prefix.substr(0, AssetBundle::kPrefixSize));
    prefix_.resize(AssetBundle::kPrefixSize, '\0');
}

std::optional<std::string> BundleWriter::ToBytes(std::string* error) const {
    std::string out = prefix_;
    if (entries_.empty()) return out + EmptyZip();

    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!buffer) {
        SetError(error, zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    // The opened archive takes over the first reference and drops it in zip_close or zip_discard;
    // this second one is released by zip_source_free below.
    zip_source_keep(buffer);  // still needed after zip_close has written into it
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zipError);
    if (!archive) {
        SetError(error, zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        zip_source_free(buffer);
        return std::nullopt;
    }
    zip_error_fini(&zipError);
    for (const Entry& entry : entries_) {
        // The final 0 leaves the bytes owned by `entries_`; libzip reads them only in zip_close,
        // so they must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = data ? zip_file_add(archive, entry.path.c_str(), data,
                                                      ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                       : -1;
        if (index < 0) {
            // A successful zip_file_add takes ownership of `data`; only after a failed one is it
            // still ours to free.
            if (data) zip_source_free(data);
            SetError(error, std::string("cannot add ") + entry.path + ": " + zip_strerror(archive));
            zip_discard(archive);
            zip_source_free(buffer);
            return std::nullopt;
        }
        // A fixed entry time (1 January 2000, 00:00, in the zip's own date fields) so that the
        // same files always give the same bytes and CRC-32: installed clients compare bundles by
        // their CRC, and a rebuilt but unchanged bundle must not look changed.
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), kEntryDosTime,
                             kEntryDosDate, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 compression_ == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0);
    }
    // Compression and writing happen here, so most data errors surface now. A failed close leaves
    // the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        SetError(error, std::string("cannot write the archive: ") + zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        return std::nullopt;
    }
    bool ok = zip_source_open(buffer) == 0;
    if (ok) {
        // The end position gives the size. With a 32-byte prefix and a 500-byte archive, `out`
        // grows to 532 bytes and the read starts at offset 32.
        ok = zip_source_seek(buffer, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(buffer) : -1;
        ok = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
        if (ok) {
            const std::size_t start = out.size();
            out.resize(start + static_cast<std::size_t>(size));
            ok = zip_source_read(buffer, out.data() + start, static_cast<zip_uint64_t>(size)) ==
                 size;
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (!ok) {
        SetError(error, "cannot read back the written archive");
        return std::nullopt;
    }
    return out;
}

bool BundleWriter::WriteFile(const std::string& path, std::string* error) const {
    const auto bytes = ToBytes(error);
    if (!bytes) return false;
    const std::string temporary = path + ".tmp";
    {
        // The block closes the stream before the rename. A failed open, write or flush all show in
        // the one check of `out`, and `path` still has its old contents at that point.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
        out.flush();
        if (!out) {
            SetError(error, "cannot write " + temporary);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        SetError(error, "cannot replace " + path + ": " + code.message());
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

}  // namespace engine
