#include "host/util/CrcUtil.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <isa-l/crc.h>

#include "host/logging/_l.h"

namespace host {
namespace {

constexpr std::size_t kFileBlock = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::int64_t CrcUtil::Update(std::int64_t crc, const std::uint8_t* data, std::size_t size) {
    auto value = static_cast<std::uint32_t>(crc);
    // isa-l takes at most 2^63 bytes per call, and a length of type uint64_t; feed it in
    // moderately sized pieces so that huge buffers do not depend on that limit.
    while (size > 0) {
        const std::size_t piece = size > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : size;
        value = crc32_gzip_refl(value, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t CrcUtil::Crc32(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    return Update(0, data, size);
}

std::int64_t CrcUtil::Crc32(const std::vector<std::uint8_t>& data) {
    return Crc32(data.data(), data.size());
}

std::int64_t CrcUtil::Crc32(std::string_view data) {
    return Crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::int64_t CrcUtil::Crc32File(const std::string& filename) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(filename, error)) {
        _l::l("Crc32File lua file not exists:" + filename);
        return 0;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filename.c_str(), "rb"));
    if (!file) {
        _l::e("Crc32File cannot open:" + filename);
        return 0;
    }
    // Every byte of the block is written by fread before the CRC reads it: no zero fill.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kFileBlock);
    std::int64_t crc = 0;
    for (;;) {
        const std::size_t got = std::fread(block.get(), 1, kFileBlock, file.get());
        if (got > 0) crc = Update(crc, block.get(), got);
        if (got < kFileBlock) break;
    }
    if (std::ferror(file.get())) {
        _l::e("Crc32File read error:" + filename);
        return 0;
    }
    return crc;
}

}  // namespace host
