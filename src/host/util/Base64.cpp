/*
 * Converts bytes to padded Base64 text and back, with no state. Encode packs three bytes at a time
 * into a 24-bit number and cuts it into four 6-bit indexes; Decode strips whitespace, then
 * reverses this group by group, refusing malformed text instead of returning part of it.
 */
#include "host/util/Base64.h"

namespace host {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Also the result for "=", which Decode handles before it asks for a value.
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Base64::Encode(const std::uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // "Man" (77, 97, 110) splits into 19, 22, 5, 46 and gives "TWFu".
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    // One leftover byte fills two characters, its last 2 bits followed by four zeros: 77 gives 19
    // and 16, so "TQ==".
    if (size - i == 1) {
        const std::uint32_t v = data[i] << 16;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    } else if (size - i == 2) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

std::string Base64::Encode(const std::vector<std::uint8_t>& data) {
    return Encode(data.data(), data.size());
}

std::optional<std::vector<std::uint8_t>> Base64::Decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!IsSpace(c)) compact += c;
    }
    // Missing padding is refused, so "TQ" fails where "TQ==" passes. Empty or all-whitespace text
    // passes and gives an empty vector.
    if (compact.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    for (std::size_t i = 0; i < compact.size(); i += 4) {
        const bool last = i + 4 == compact.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = compact[i + k];
            if (c == '=') {
                // Padding only at the end of the last group, in positions 2 and 3.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                values[k] = 0;
            } else {
                // Once a "=" is seen, the rest of the group must be "=" too: "TQ=A" is refused.
                if (padding > 0) return std::nullopt;
                values[k] = ValueOf(c);
                if (values[k] < 0) return std::nullopt;
            }
        }
        // The zeros stored for "=" keep the shifts uniform; the padding count then tells how many
        // bytes are real. "TQ==" gives 0x4D0000, of which only the top byte, 77, is kept.
        const std::uint32_t v =
            (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

}  // namespace host
