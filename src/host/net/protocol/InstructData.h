#pragma once
// One instruction of a frame: a module and an action, the session id, the server tag and an
// optional message body.
//
//     +--------+-------+--------+------------+----------+-----------+--------+-------+------+
//     | length | model | action | serverName | reserved | sessionid | bodyLen| msgId | body |
//     | int16  | 1 b   | int16  | 1 b        | 1 b (0)  | string    | int16 0| varint| ...  |
//     +--------+-------+--------+------------+----------+-----------+--------+-------+------+
//
// length counts the whole instruction (these two bytes included) and is skipped on reading;
// msgId 0 means no body. Built on one thread and handed on.

#include <cstdint>
#include <memory>
#include <string>

#include "host/net/protocol/IoBuffer.h"
#include "host/net/protocol/Message.h"
#include "host/net/protocol/SendAdapteType.h"

namespace host {

class InstructData {
public:
    std::uint8_t model = 0;
    std::int16_t action = 0;
    std::string sessionid;
    MessagePtr message;
    std::uint8_t serverName = 0;
    SendAdapteType SendAdapte = SendAdapteType::LAZY;

    MessagePtr getMessage() const { return message; }
    // "model-action" in decimal.
    std::string toModelName() const;

    // A new buffer (capacity 0) holding the instruction.
    IoBuffer Gen() const;
    // The same bytes appended to `io` at its position (a frame writes its instructions in
    // place, with no buffer of their own).
    void GenInto(IoBuffer& io) const;
    // Reads one instruction. False when a registered body fails to parse (logged "解析消息体异常:
    // {0}") or the header is cut short; an unregistered body is read, logged and dropped.
    bool Parse(IoBuffer& io);
};

using InstructDataPtr = std::shared_ptr<InstructData>;

}  // namespace host
