#pragma once
// Further resource records that the host defines but none of its flows reads or writes; kept
// for the content tools and the scripts that know them.

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct DynamicResOldData {
    std::string Name;
    std::string ResName;
    std::int32_t Version = 0;
    std::string Crc;
    std::string Path;
    std::string Domain;
    bool Downloaded = false;
};

struct ResDataRef {
    std::int32_t type = 1;
    std::string abName;
    std::string abFileName;
    std::vector<std::string> prefabs;  // names of object templates
};

struct ResCompareFile {
    std::string resOwne;
    std::string name;
    std::string resPlatform;
    std::string fileName;
    std::string resType;
    std::int64_t fileSize = 0;
    std::string fileHash;
    std::string fileMd5;
    std::string fileCrc;
    std::string addTime;  // local time of creation, "MM-dd HH:mm:ss"

    // A record stamped with the current local time.
    static ResCompareFile Create();
};

}  // namespace host
