#pragma once
// MD5 as 32 lower-case hexadecimal digits (two per byte, in byte order).
//
// Stateless; safe to call from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The checksum text that stands for "no checksum": fifteen "0" characters (the signed HTTP
// client and the flow collector share it).
inline constexpr std::string_view DEFAULT_MD5 = "000000000000000";

class Md5Util {
public:
    // MD5 of the text's bytes (UTF-8).
    static std::string GetFromString(std::string_view str);
    static std::string GetFromBytes(const std::vector<std::uint8_t>& bytes);
    // MD5 of the bytes from `offset` to the end; "" (and an error log) when `offset` lies
    // outside the array.
    static std::string GetFromBytes(const std::vector<std::uint8_t>& bytes, int offset);
    // MD5 of `count` bytes from `offset`; "" (and an error log) when the range lies outside.
    static std::string GetFromBytes(const std::vector<std::uint8_t>& bytes, int offset, int count);
    // MD5 of the file's contents, read as a stream; "" on any failure.
    static std::string GetMD5HashFromFile(const std::string& fileName);

    // The raw 16-byte digest.
    static std::array<std::uint8_t, 16> Digest(const std::uint8_t* data, std::size_t size);
};

}  // namespace host
