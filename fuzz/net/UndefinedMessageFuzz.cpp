// A body without a schema, read generically and shown as JSON.
#include <cstdint>
#include <vector>

#include "FuzzSchemas.h"
#include "host/net/protocol/UndefinedMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool registered = fuzz_net::RegisterSchemas();
    (void)registered;
    host::IoBuffer io(-1);
    io.PutData(std::vector<std::uint8_t>(data, data + size));
    host::UndefinedMessage msg(42);
    msg.Parse(io);
    msg.ToString();
    return 0;
}
