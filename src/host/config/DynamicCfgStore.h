#pragma once
// DynamicCfgStore: the files of the dynamic configuration in the writable per-app data folder.
//
//   "dynamicCfgData.dat"   DynamicCfg as compact JSON (see DynamicCfg.h), plain UTF-8
//   "constantCfgData.dat"  the version answer's cfgData text, stored unchanged
//
// Both are written through FileUtils::WriteFileEnc, which replaces a file atomically (temporary
// file in the same folder, flush, rename), so a crash leaves the old or the new text.
//
// The store remembers the last text it read or wrote (`dynamicCfgStr`) and writes the dynamic
// configuration only when its text differs from it. A failed write is not remembered, so the
// next write tries again.
//
// NOT thread safe: main thread only.

#include <string>

#include "host/config/DynamicCfg.h"

namespace host {

class DynamicCfgStore {
public:
    static constexpr const char* kDynamicFileName = "dynamicCfgData.dat";
    static constexpr const char* kConstantFileName = "constantCfgData.dat";

    // `writablePath` is the writable per-app data folder, ending with "/".
    explicit DynamicCfgStore(std::string writablePath);

    const std::string& dynamicFilePath() const { return dynamicFilePath_; }
    const std::string& constantFilePath() const { return constantFilePath_; }
    // The last text read or written; "" before the first.
    const std::string& dynamicCfgStr() const { return dynamicCfgStr_; }

    // Loads the file into `cfg`. False, leaving `cfg` as it was, when the file is missing
    // (logged "未发现动态配置文件：" + path), its text is empty or does not begin with "{"
    // (error "DynamicCfg error") or it does not map onto a record (error
    // "DynamicCfg convert error."). On success logs "读取动态配置文件:" + text.
    bool ReadDynamicCfgFile(DynamicCfg& cfg);
    // Stores `cfg` unless its text equals the last text read or written. Returns false only
    // when a needed write failed.
    bool WriteDynamicCfgFile(const DynamicCfg& cfg);
    // Stores the configuration text in "constantCfgData.dat"; false when the write failed.
    bool SaveCfgData(const std::string& cfgData);

private:
    std::string dynamicFilePath_;
    std::string constantFilePath_;
    std::string dynamicCfgStr_;
};

}  // namespace host
