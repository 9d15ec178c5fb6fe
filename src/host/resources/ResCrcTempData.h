#pragma once
// The standard manifest "res_crc.txt": the content version on the server.
//
//   {"domain":"http://cdn.example/","data":[
//      {"Name":"script/main.ab","FileName":"3f/3f...e1.abc","FilePath":"v7/",
//       "FileCrc":"123456","FileSize":2048,"IssueVer":7}, ...]}
//
// A download URL is domain + FilePath + FileName, concatenated without separators.

#include <cstdint>
#include <string>
#include <vector>

#include "host/resources/DynamicResData.h"

namespace host {

struct ResFileTempData {
    std::string Name;           // becomes DynamicResData::Name
    std::string FileName;       // becomes ResName
    std::int32_t FileSize = 0;  // becomes Size
    std::string FilePath;       // becomes Path
    std::string FileCrc;        // becomes Crc
    std::int32_t IssueVer = 0;  // not used by the host

    DynamicResData ToDynamicResData() const {
        return {Name, FileName, FileCrc, FilePath, FileSize};
    }
    friend bool operator==(const ResFileTempData&, const ResFileTempData&) = default;
};

struct ResCrcTempData {
    std::string domain;
    std::vector<ResFileTempData> data;

    friend bool operator==(const ResCrcTempData&, const ResCrcTempData&) = default;
};

}  // namespace host
