#pragma once
// A schema-less reader: consumes and records a body whose id has no schema, so that the
// stream stays aligned and the content can be logged. Every field is stored under
// "fieldIndex-" + field number; ToString is the JSON text of the map (with "msgId" first).

#include <cstdint>
#include <string>

#include "host/net/protocol/Message.h"

namespace host {

class UndefinedMessage : public Message {
public:
    explicit UndefinedMessage(std::int32_t msgId);

    bool Parse(IoBuffer& io) override;
    std::string ToString() const override;

    ValueMap values;
};

}  // namespace host
