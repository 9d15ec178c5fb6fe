// An input file (gamehost --input) of any content: parsed, and its events come out in time order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto events = engine::InputScript::Parse(text, error);
    if (!events) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const auto byTime = [](const engine::InputEvent& a, const engine::InputEvent& b) {
        return a.time < b.time;
    };
    if (!std::is_sorted(events->begin(), events->end(), byTime)) __builtin_trap();
    return 0;
}
