#pragma once
// ResCfgData: one file of the upgrade step's download list (the version answer's resDatas and
// its installer package). The URL is urlPath + name; the local file is the writable per-app
// data folder + name.

#include <cstdint>
#include <string>

namespace host {

struct ResCfgData {
    std::string urlPath;     // URL folder: the answer's "urlPath" followed by its "path"
    std::string path;        // not set by the host
    std::string name;        // file name
    std::int64_t size = 0;   // bytes (64-bit: packages may pass 2 GiB); sets the time-out
    std::int64_t crc = 0;    // CRC-32 of the file as a number (0 .. 4294967295)
    std::int32_t isCfg = 0;  // carried from the version answer, not interpreted

    friend bool operator==(const ResCfgData&, const ResCfgData&) = default;
};

}  // namespace host
