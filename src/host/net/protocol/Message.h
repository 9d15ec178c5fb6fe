#pragma once
// The base of message bodies and the schema-driven body codec.
//
// Body on the wire:
//
//     +---------+-------+-----------------------------+-----
//     | version | count | tag | value                 | ...   count fields
//     | 1 byte  | 1 byte| 1 b | by the tag's type     |
//     +---------+-------+-----------------------------+-----
//
//     STRING_ARRAY  varint n, n strings          INT      varint (0..2^31-1)
//     STRING        varint length, UTF-8 bytes   SYINT    zigzag varint
//     OBJECT        int16 0, varint id, body     LIST     int16 0, varint n, [varint id, n bodies]
//     LONG          varint (0..2^63-1)           INT_ARRAY varint n, n varints
//
// Gen and Parse look the schema up by MsgId in MessageMgr. Every failure is logged; Parse
// returns false and never throws. Nesting deeper than kMaxNesting levels is refused (a
// crafted body could otherwise exhaust the stack).
//
// A message is built on one thread and handed on; it is never shared between threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/net/protocol/IoBuffer.h"
#include "host/net/protocol/MessageValue.h"

namespace host {

class DefMessage;
class MessageInfo;
class MessageFieldInfo;

class Message {
public:
    static constexpr int kMaxNesting = 64;

    Message() : Message(0, 1) {}
    Message(std::int32_t msgId, std::int32_t ver) : MsgId(msgId), Ver(ver) {}
    virtual ~Message() = default;

    std::int32_t MsgId = 0;
    std::int32_t Ver = 1;  // written as one byte
    // Called with the response to this message; empty when none.
    std::function<void(const MessagePtr&)> ResponseCallback;

    virtual void init(std::int32_t msgId, std::int32_t ver) {
        MsgId = msgId;
        Ver = ver;
    }
    // Reads a body into this message; false on failure (logged).
    virtual bool Parse(IoBuffer& io);
    // Appends this message's body to `io` (the caller has written the message id).
    void Gen(IoBuffer& io);
    virtual std::string ToString() const;

    // The value map of a script message; nullptr for the other kinds.
    virtual ValueMap* Values() { return nullptr; }
    const ValueMap* Values() const { return const_cast<Message*>(this)->Values(); }
    virtual DefMessage* AsDef() { return nullptr; }

protected:
    // Gen and the base Parse with the schema already looked up.
    void GenWith(IoBuffer& io, const MessageInfo& info);
    bool ParseWith(IoBuffer& io, const MessageInfo& info);

    // Tracks the nesting depth of Gen/Parse on this thread; false past kMaxNesting.
    class NestingScope {
    public:
        NestingScope();
        ~NestingScope();
        bool Ok() const { return ok_; }

    private:
        bool ok_;
    };

private:
    void WriteValue(IoBuffer& io, const MessageFieldInfo& f, const MsgValue& val);
};

}  // namespace host
