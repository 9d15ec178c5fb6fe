/*
 * Maps the platform's reachability to a small code and clears stored files and preferences. The
 * deleting methods all work on the folder that FileUtils::WritablePath gives. The two wipes turn
 * exceptions into a logged error and false. The download cleanup is a frame routine that reads the
 * package's list first and the download record second, deletes the files of records whose names
 * are in both, and writes the record back last.
 */
#include "host/config/AppMgr.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "host/config/DynamicCfgStore.h"
#include "host/logging/_l.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/ResManifest.h"
#include "host/util/CEnc.h"
#include "host/util/FileUtils.h"
#include "host/util/_c.h"

namespace host {

int AppMgr::AppNetLevel() {
    switch (engine::PlatformInfo::InternetReachability()) {
        case engine::NetworkReachability::ViaLocalAreaNetwork:
            return 1;
        case engine::NetworkReachability::ViaCarrierDataNetwork:
            return 2;
        default:
            return 0;
    }
}

bool AppMgr::DelCfgFile() {
    try {
        FileUtils& files = FileUtils::Instance();
        const std::string root = files.WritablePath();
        bool ok = files.DelFile(root + DynamicCfgStore::kConstantFileName);
        // DelFile stands left of && so that the second file is tried even when the first deletion
        // failed; with the operands swapped it would be skipped.
        ok = files.DelFile(root + DynamicCfgStore::kDynamicFileName) && ok;
        if (!ok) _l::e("DelCfgFile: a configuration file could not be deleted");
        return ok;
    } catch (const std::exception& ex) {
        _l::e(ex);
        return false;
    }
}

bool AppMgr::DelAllFile() {
    namespace fs = std::filesystem;
    std::string root;
    try {
        FileUtils& files = FileUtils::Instance();
        root = files.WritablePath();
        // Each failed step throws, so the handler below does the logging and the second attempt in
        // one place.
        if (!engine::Prefs::DeleteAll())
            throw std::runtime_error("the preferences were not deleted");
        if (!files.DeleteDic(root)) throw std::runtime_error("the writable folder was not emptied");
        if (!files.isEmptyDic(root)) {
            std::error_code ec;
            fs::remove_all(root, ec);
            if (ec)
                throw std::runtime_error("the writable folder was not removed: " + ec.message());
        }
        return true;
    } catch (const std::exception& ex) {
        _l::e(ex);
        engine::Prefs::DeleteAll();
        // `root` is still empty when getting the path was what failed, and then there is no folder
        // to remove. The outcome in `ec` is not looked at, because the result is false either way.
        if (!root.empty()) {
            std::error_code ec;
            fs::remove_all(root, ec);
        }
        return false;
    }
}

engine::Routine AppMgr::DelDownloadInPacket(std::function<void()> error) {
    FileUtils& files = FileUtils::Instance();
    const std::string packagePath = files.PackagedPath() + ResManifest::kPackageManifest;
    auto bytes = files.GetBytesFromFile(packagePath);
    ResManifest::ResList packaged;
    if (bytes && !bytes->empty()) {
        CEnc::Dec(*bytes);
        packaged = ResManifest::ParseResList(_c::ToStr(*bytes));
    }
    // Without a usable package list no download can be matched, so the routine ends here, before
    // the download record is read or changed.
    if (!bytes || bytes->empty() || packaged.kind == ResManifest::ListKind::Invalid) {
        _l::e("DelDownloadInPacket: cannot read {0}", packagePath);
        if (error) error();
        co_return;
    }
    const DynamicResMap packagedMap(packaged.records);

    const std::string downloadPath = files.WritablePath() + ResManifest::kDownloadRecord;
    DynamicResMap downloaded;
    bool exists = false;
    if (ResManifest::LoadResList(downloadPath, downloaded, &exists) ==
        ResManifest::ListKind::Invalid) {
        _l::e("DelDownloadInPacket: {0} is not a list of records", downloadPath);
    }
    if (!exists) _l::l("未发现动态资源文件：{0}", downloadPath);

    int removedCount = 0;
    // The loop runs over a copy, because Remove changes `downloaded` on the way.
    const std::vector<DynamicResData> records = downloaded.records();
    for (const auto& record : records) {
        if (!packagedMap.Contains(record.Name)) continue;
        const bool removed = downloaded.Remove(record.Name);
        // The entry is already out of the record at this point; a ResName without an accepted path
        // only keeps its file from being deleted.
        const std::optional<std::string> file =
            BundleFileName::CheckedFilePath(files.WritablePath(), record.ResName);
        if (file) {
            files.DelFile(*file);
            _l::l("新安装包时，删除下载资源:{0},path:{1},{2}", record.Name, *file,
                  removed ? "True" : "False");
        } else {
            _l::e("DelDownloadInPacket keeps the file [{0}]: it leaves the resource folder",
                  record.ResName);
        }
        if (removed) ++removedCount;
    }
    // With downloads A, B and C and a package that lists B, the count is 1 and the record is
    // rewritten with A and C.
    if (removedCount > 0) {
        const std::string text = ResManifest::WriteResList(downloaded);
        files.WriteFile(downloadPath, text);
        _l::l("DelDownloadInPacket DynamicRes:{0}\r\n{1}", downloadPath, text);
    }
    co_await engine::WaitForEndOfFrame();
}

}  // namespace host
