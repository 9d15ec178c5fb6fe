#pragma once
// The run mode: how content and scripts are found, which entrance server set is used, and the
// identity the desktop build reports. Also the content of the run-mode file (a JSON object whose
// keys are exactly the field names).

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Stored and compared by name, not by number.
enum class ResourceRunMode {
    None = 0,
    VirtualSystem = 1,
    StreamingAssetsSystem = 2,
    FileSystem = 3
};

struct RunModeData {
    std::string ResourceMode = "VirtualSystem";
    std::string Entrance;  // "Local", "Release", "PreDeploy", "Deploy"; empty: decided later
    std::string GameTag = "Lotus";
    std::string DeviceId;
    std::string ConfigType = "Local";

    // Maps a JSON object onto a new record: keys present (with string values) overwrite the
    // defaults. Nothing when the text is not a JSON object or a known key is not a string.
    static std::optional<RunModeData> FromJson(std::string_view text);
};

class RunModeConst {
public:
    // The name of the value with that number; "" for a number that is no value.
    static std::string ConvResourceRunMode(int index);
    // The number of the named value; 0 for an empty name; -1 for a name that is no value.
    static int ConvResourceRunMode(std::string_view value);
};

}  // namespace host
