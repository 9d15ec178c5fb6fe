/*
 * Moves the dynamic configuration between memory and its file, and keeps the last text in
 * `dynamicCfgStr_` to spare needless writes. Reading sets that text and writing compares against
 * it, so a read followed by an unchanged write leaves the file alone if its text matches ToJson
 * exactly.
 */
#include "host/config/DynamicCfgStore.h"

#include "host/logging/_l.h"
#include "host/util/FileUtils.h"

namespace host {

DynamicCfgStore::DynamicCfgStore(std::string writablePath)
    : dynamicFilePath_(writablePath + kDynamicFileName),
      constantFilePath_(writablePath + kConstantFileName) {}

bool DynamicCfgStore::ReadDynamicCfgFile(DynamicCfg& cfg) {
    FileUtils& files = FileUtils::Instance();
    if (!files.ExistFile(dynamicFilePath_)) {
        _l::l("未发现动态配置文件：{0}", dynamicFilePath_);
        return false;
    }
    const std::string text = files.ReadFileEnc(dynamicFilePath_);
    if (text.empty() || text.front() != '{') {
        _l::e("DynamicCfg error");
        return false;
    }
    auto read = DynamicCfg::FromJson(text);
    if (!read) {
        _l::e("DynamicCfg convert error.");
        return false;
    }
    // Both members change only after the conversion succeeded, so a bad file leaves the caller's
    // record and the remembered text untouched.
    cfg = std::move(*read);
    dynamicCfgStr_ = text;
    _l::l("读取动态配置文件:{0}", text);
    return true;
}

bool DynamicCfgStore::WriteDynamicCfgFile(const DynamicCfg& cfg) {
    std::string text = cfg.ToJson();
    if (text == dynamicCfgStr_) return true;
    _l::l("保存动态配置文件:{0}", text);
    if (!FileUtils::Instance().WriteFileEnc(dynamicFilePath_, text)) return false;
    // Remembered only after the write succeeded; otherwise a retry with the same text would be
    // taken for already stored.
    dynamicCfgStr_ = std::move(text);
    return true;
}

bool DynamicCfgStore::SaveCfgData(const std::string& cfgData) {
    return FileUtils::Instance().WriteFileEnc(constantFilePath_, cfgData);
}

}  // namespace host
