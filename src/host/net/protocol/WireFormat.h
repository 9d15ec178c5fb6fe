#pragma once
// Field type codes of message fields and the one-byte field tag:
//
//     bit  7 6 5 4 3 | 2 1 0
//          field no. | wire type      tag = (fieldNumber << 3) | wireType
//
// Stateless; safe from any thread.

#include <cstdint>
#include <string>

namespace host {

class WireFormat {
public:
    static constexpr std::uint8_t STRING_ARRAY = 0;
    static constexpr std::uint8_t INT = 1;
    static constexpr std::uint8_t STRING = 2;
    static constexpr std::uint8_t SYINT = 3;
    static constexpr std::uint8_t OBJECT = 4;
    static constexpr std::uint8_t LIST = 5;
    static constexpr std::uint8_t LONG = 6;
    static constexpr std::uint8_t INT_ARRAY = 7;
    static constexpr std::uint8_t TAG_TYPE_BITS = 3;
    static constexpr std::uint8_t TAG_TYPE_MASK = 7;

    static std::uint8_t MakeTag(int fieldNumber, int wireType) {
        return static_cast<std::uint8_t>(wireType | (fieldNumber << TAG_TYPE_BITS));
    }
    static int GetTagWireType(int tag) { return tag & TAG_TYPE_MASK; }
    static int GetTagFieldNumber(int tag) { return (tag >> TAG_TYPE_BITS) & 0x1F; }
    // "string[]", "int", "string", "syint", "object", "list", "long", "int[]" for 0..7, else
    // the number in decimal. For log messages.
    static std::string ConvFieldName(int type);

    // Big-endian values at `offset` of `data`; the caller guarantees the bytes exist.
    static std::int32_t GetInt32(const std::uint8_t* data, int offset);
    static std::int16_t GetInt16(const std::uint8_t* data, int offset);
};

}  // namespace host
