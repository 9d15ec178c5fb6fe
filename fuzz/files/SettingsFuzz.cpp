// A deployment settings file of any content, read over the defaults without being installed.
#include <cstdint>
#include <string_view>

#include "host/config/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    host::Settings settings;
    const host::SettingsLoadResult result = host::Settings::Read(text, "fuzz.toml", settings);
    // A refused file leaves the defaults; an accepted one keeps the cap inside its range.
    if (!result.ok &&
        settings.http.max_answer_bytes != host::Settings::Defaults().http.max_answer_bytes)
        __builtin_trap();
    if (settings.http.max_answer_bytes < 1 ||
        settings.http.max_answer_bytes > host::Settings::kMaxAnswerBytesLimit)
        __builtin_trap();
    (void)result.message();
    return 0;
}
