// A received frame (after the length word) as the socket receive thread parses it.
#include <cstdint>
#include <vector>

#include "FuzzSchemas.h"
#include "host/net/protocol/ProtocolData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool registered = fuzz_net::RegisterSchemas();
    (void)registered;
    host::IoBuffer io(-1);
    io.PutData(std::vector<std::uint8_t>(data, data + size));
    host::ProtocolData frame;
    if (frame.Parse(io)) {
        for (const auto& instruct : frame.data) {
            if (instruct->message) instruct->message->ToString();
            instruct->Gen();  // what was read can be written again
        }
    }
    return 0;
}
