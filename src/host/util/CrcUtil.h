#pragma once
// CRC-32 of bytes, text and files: the checksum of zip, gzip and PNG (reflected polynomial
// 0xEDB88320, initial value and final exclusive-or 0xFFFFFFFF). Values are unsigned 32-bit
// results carried in a signed 64-bit integer, so they are never negative; the CRC of no bytes is
// 0 and the CRC of "123456789" is 0xCBF43926.
//
// Stateless; safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class CrcUtil {
public:
    static std::int64_t Crc32(const std::vector<std::uint8_t>& data);
    static std::int64_t Crc32(const std::uint8_t* data, std::size_t size);
    // CRC-32 of the text's bytes (UTF-8, no terminator).
    static std::int64_t Crc32(std::string_view data);
    // Continues a CRC over more bytes: Update(Crc32(a), b) == Crc32(a + b).
    static std::int64_t Update(std::int64_t crc, const std::uint8_t* data, std::size_t size);

    // CRC-32 of the whole file, read in blocks of 256 KiB (a buffer per thread, kept). A missing
    // file logs "Crc32File lua file not exists:" + name and gives 0; a read error is logged as an
    // error and also gives 0.
    static std::int64_t Crc32File(const std::string& filename);
};

}  // namespace host
