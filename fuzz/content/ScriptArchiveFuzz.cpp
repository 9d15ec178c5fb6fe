// A packed script archive or configuration archive of any bytes, read in both byte orders.
#include <cstdint>
#include <string_view>

#include "host/resources/ScriptArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t total = 0;
    const auto sink = [&total](std::string name, std::string content) {
        total += name.size() + content.size();
    };
    host::ScriptArchive::Read(bytes, host::ScriptArchive::Endian::Little, sink);
    host::ScriptArchive::Read(bytes, host::ScriptArchive::Endian::Big, sink,
                              host::ScriptArchive::kConfigPrefix);
    return 0;
}
