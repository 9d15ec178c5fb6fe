// A script message body; the first byte picks the schema.
#include <cstdint>
#include <vector>

#include "FuzzSchemas.h"
#include "host/net/protocol/DefMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool registered = fuzz_net::RegisterSchemas();
    (void)registered;
    if (size == 0) return 0;
    // The remainder is 0 or 1, so adding 1 gives one of the two schema ids that RegisterSchemas
    // adds: a first byte of 6 picks schema 1, 7 picks schema 2.
    const int msgId = data[0] % 2 + 1;
    host::IoBuffer io(-1);
    io.PutData(std::vector<std::uint8_t>(data + 1, data + size));
    host::DefMessage msg(msgId, 1);
    if (msg.Parse(io)) {
        msg.ToString();
        host::IoBuffer out(0);
        msg.Gen(out);
    }
    return 0;
}
