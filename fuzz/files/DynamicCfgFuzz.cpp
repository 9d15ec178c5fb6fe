// A stored dynamic configuration record of any content; an accepted record survives being
// written and read back unchanged.
#include <cstdint>
#include <string_view>

#include "host/config/DynamicCfg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cfg = host::DynamicCfg::FromJson(text);
    if (!cfg) return 0;
    const auto again = host::DynamicCfg::FromJson(cfg->ToJson());
    if (!again || !(*again == *cfg)) __builtin_trap();
    return 0;
}
