#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding), as the ciphers' texts use it.
//
// Stateless; safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Base64 {
public:
    static std::string Encode(const std::uint8_t* data, std::size_t size);
    static std::string Encode(const std::vector<std::uint8_t>& data);
    // Decodes padded Base64; white space between the characters is ignored. Returns nothing
    // for any other character, a wrong length or misplaced padding.
    static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
};

}  // namespace host
