/*
 * Gives field type codes readable names for log messages and assembles big-endian integers byte by
 * byte, so the data needs no particular alignment.
 */
#include "host/net/protocol/WireFormat.h"

namespace host {

std::string WireFormat::ConvFieldName(int type) {
    static const char* const kNames[] = {"string[]", "int",  "string", "syint",
                                         "object",   "list", "long",   "int[]"};
    if (type >= 0 && type < 8) return kNames[type];
    return std::to_string(type);
}

std::int32_t WireFormat::GetInt32(const std::uint8_t* data, int offset) {
    // Widened to unsigned first, because a top byte of 0x80 or more shifted by 24 does not fit a
    // signed int. Bytes 00 00 01 02 give 258.
    const std::uint32_t v =
        (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
        (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
    return static_cast<std::int32_t>(v);
}

std::int16_t WireFormat::GetInt16(const std::uint8_t* data, int offset) {
    const auto v = static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
    return static_cast<std::int16_t>(v);
}

}  // namespace host
