/*
 * Turns the run-mode text into a record and converts resource modes between name and number.
 * Parsing is all or nothing, while the two conversions share one name table.
 */
#include "host/core/RunModeData.h"

#include <nlohmann/json.hpp>

namespace host {
namespace {

// The position in the table is the enumerator's number, so both must change together, as must the
// bounds 3 and 4 below.
constexpr const char* kNames[] = {"None", "VirtualSystem", "StreamingAssetsSystem", "FileSystem"};

}  // namespace

std::optional<RunModeData> RunModeData::FromJson(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    RunModeData data;
    const std::pair<const char*, std::string*> fields[] = {{"ResourceMode", &data.ResourceMode},
                                                           {"Entrance", &data.Entrance},
                                                           {"GameTag", &data.GameTag},
                                                           {"DeviceId", &data.DeviceId},
                                                           {"ConfigType", &data.ConfigType}};
    // Unknown keys are ignored and null empties a field, so {"GameTag":null} clears only GameTag.
    // With {"ResourceMode":"FileSystem","GameTag":5} the number discards the whole record,
    // including the mode already stored.
    for (const auto& [key, field] : fields) {
        const auto it = json.find(key);
        if (it == json.end()) continue;
        if (it->is_null()) {
            field->clear();
        } else if (it->is_string()) {
            *field = it->get<std::string>();
        } else {
            return std::nullopt;
        }
    }
    return data;
}

std::string RunModeConst::ConvResourceRunMode(int index) {
    if (index < 0 || index > 3) return "";
    return kNames[index];
}

int RunModeConst::ConvResourceRunMode(std::string_view value) {
    if (value.empty()) return 0;
    for (int i = 0; i < 4; ++i) {
        if (value == kNames[i]) return i;
    }
    return -1;
}

}  // namespace host
