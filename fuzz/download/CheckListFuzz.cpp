// Check lists of any content: parsed, and every key put through the folder check that decides
// whether its file is read.
#include <cstdint>
#include <string_view>

#include "host/upgrade/CheckList.h"
#include "host/util/PathGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entries = host::CheckList::Parse(text)) {
        for (const host::CheckListEntry& entry : *entries) {
            if (host::PathGuard::Join("/nonexistent/writable/", entry.name) &&
                !host::PathGuard::IsSafeName(entry.name)) {
                __builtin_trap();  // Join never accepts a name the name check refuses
            }
        }
    }
    return 0;
}
