/*
 * Makes default-constructed frames, and instructions with model and action filled in, here where
 * both types are complete; the header only forward-declares them.
 */
#include "host/net/protocol/NetConstants.h"

#include "host/net/protocol/InstructData.h"
#include "host/net/protocol/ProtocolData.h"

namespace host {

std::shared_ptr<ProtocolData> NetConstants::Make() {
    return std::make_shared<ProtocolData>();
}

std::shared_ptr<InstructData> NetConstants::Make(std::uint8_t model, std::int16_t action) {
    auto instruct = std::make_shared<InstructData>();
    instruct->model = model;
    instruct->action = action;
    return instruct;
}

}  // namespace host
