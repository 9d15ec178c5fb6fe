#pragma once
// DynamicResData: one content bundle of a manifest ("constRes.dat", "downloadRes.dat", or an
// entry of "res_crc.txt" after mapping). Its file lies at a root folder + "resdata/" + ResName
// (see BundleFileName.h).
//
// In "constRes.dat" and "downloadRes.dat" a record is the JSON object
//   {"Name":"script/main.ab","ResName":"3f/3f...e1.abc","Crc":"123456","Path":"v1/","Size":0}
// with the keys in this order ("Size" a number, the others texts).

#include <cstdint>
#include <string>

namespace host {

struct DynamicResData {
    std::string Name;     // bundle name, e.g. "script/main.ab"; the key of every map
    std::string ResName;  // file name below "resdata/"
    std::string Crc;      // CRC-32 of the file as decimal digits without leading zeros
    std::string Path;     // URL path between the download domain and ResName
    std::int32_t Size = 0;

    friend bool operator==(const DynamicResData&, const DynamicResData&) = default;
};

}  // namespace host
