#pragma once
// The heartbeat body (id 3): the tag of the interface the player is on.

#include <string>

#include "host/net/protocol/Message.h"
#include "host/net/protocol/MessageInfo.h"

namespace host {

class HeartRequest : public Message {
public:
    HeartRequest() : Message(3, 1) {}

    std::string uiTag;

    std::string ToString() const override { return "HeartRequest"; }
    static const MessageClassDecl& Declaration();
};

}  // namespace host
