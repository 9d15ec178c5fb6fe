#pragma once
// The system notice (id 10): a code and a description, handed to the scripts for
// connection events.

#include <cstdint>
#include <memory>
#include <string>

#include "host/net/protocol/Message.h"
#include "host/net/protocol/MessageInfo.h"

namespace host {

class NoticeMssage : public Message {
public:
    NoticeMssage() : Message(10, 1) {}

    std::int32_t code = 0;
    std::string description;

    static std::shared_ptr<NoticeMssage> Make(std::int32_t code, std::string msg);
    // "code:" + code + "," + "description:" + description
    std::string ToString() const override;
    static const MessageClassDecl& Declaration();
};

}  // namespace host
