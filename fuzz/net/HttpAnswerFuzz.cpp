// An HTTP game-frame answer body (one frame with its length prefix) as the HTTP transport decodes
// it before handing the instructions on.
#include <cstdint>
#include <vector>

#include "FuzzSchemas.h"
#include "host/net/HttpCommunication.h"
#include "host/net/ProtocolData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool registered = fuzz_net::RegisterSchemas();
    (void)registered;
    host::ProtocolData frame;
    const auto answer =
        host::HttpCommunication::ParseAnswer(std::vector<std::uint8_t>(data, data + size), frame);
    if (answer == host::HttpCommunication::Answer::Frame) {
        for (const auto& instruct : frame.data) {
            if (auto msg = instruct->getMessage()) msg->ToString();
            instruct->Gen();
        }
    }
    return 0;
}
