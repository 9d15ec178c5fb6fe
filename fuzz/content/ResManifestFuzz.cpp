// Manifest texts of any content: the standard manifest and the record lists, then written back.
#include <cstdint>
#include <string_view>

#include "host/resources/ResManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto manifest = host::ResManifest::ParseResCrc(text)) {
        host::ResManifest::WriteResCrc(*manifest);
        host::ResManifest::ToDynamicResData(*manifest);
    }
    const host::ResManifest::ResList list = host::ResManifest::ParseResList(text);
    host::ResManifest::WriteResList(list.records);
    host::ResManifest::CrcMatches(text, "12345");
    return 0;
}
