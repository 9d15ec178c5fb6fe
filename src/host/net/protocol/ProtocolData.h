#pragma once
// One frame of the game protocol: a header and up to 255 instructions.
//
//     +--------+-----+------------+-------+-------+------------+-------+------------------+
//     | length | tag | fixed word | seq   | act   | clientTime | count | count instructions|
//     | int32  | 2   | int32 12   | varint| varint| varint 0   | 1 b   | (InstructData)    |
//     +--------+-----+------------+-------+-------+------------+-------+------------------+
//
// length counts the whole frame (these four bytes included); the transport consumes it before
// Parse, which starts at the tag. Built and consumed by one thread at a time.

#include <cstdint>
#include <vector>

#include "host/net/protocol/InstructData.h"
#include "host/net/protocol/IoBuffer.h"

namespace host {

class ProtocolData {
public:
    static constexpr int MAX_INSTRUCTIONS = 255;  // the count is one byte

    std::uint8_t tag = 2;
    std::int32_t seq = 0;
    std::int32_t act = 0;
    std::int32_t clientTime = 0;
    std::vector<InstructDataPtr> data;

    void Add(InstructDataPtr instructData) { data.push_back(std::move(instructData)); }

    // A new buffer (capacity 50) with the complete frame, length included. More than
    // MAX_INSTRUCTIONS instructions cannot be counted: the first 255 are written and the
    // rest is logged as dropped (senders split their queues before that).
    IoBuffer Gen();
    // The same frame written into `io` from its start (io is Reset first), for a sender that
    // reuses one buffer for all its frames.
    void GenInto(IoBuffer& io);
    // Reads a frame starting at the tag. False when the tag is wrong (logged "解析协议标识失败")
    // or the header is cut short; a broken instruction is logged and dropped while the others
    // are kept.
    bool Parse(IoBuffer& io);
};

}  // namespace host
