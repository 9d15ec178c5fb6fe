/*
 * Brings the writable folder in line with the installed package through two coroutines, one
 * comparing build stamps and one checking files against a CRC list. ReleaseScript runs
 * CheckFileCrc, receives its verdict through a callback into a local flag, and turns that flag
 * into a status code. When either check fails, the way out is DelAllFile, which also clears the
 * preferences that hold the remembered stamp. Work is spread over frames by the co_await points,
 * so locals captured by reference rely on the coroutine frame staying alive.
 */
#include "host/upgrade/PackageRelease.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/prefs/Prefs.h"
#include "engine/web/WebRequest.h"
#include "host/config/AppMgr.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/upgrade/CheckList.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "host/util/PathGuard.h"
#include "host/util/_c.h"

namespace host {
namespace {

// Keeps a throwing callback from ending the coroutine that calls it, so the steps after the call,
// such as the wipe or the next slice, still run.
template <class F, class... Args>
void CallSafely(const char* what, const F& callback, Args&&... args) {
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& ex) {
        _l::e(std::string(what) + " callback failed:" + ex.what());
    } catch (...) {
        _l::e(std::string(what) + " callback failed");
    }
}

bool IsPackedMode() {
    return GameMgr::RunModeData().ResourceMode == "VirtualSystem";
}

void LogRunMode() {
    _l::l("=======================current run mode:{0}======================",
          GameMgr::RunModeData().ResourceMode);
}

std::string FileUrl(const std::string& path) {
    return "file://" + std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

PackageRelease::PackageRelease(Stopwatch stopwatch) : stopwatch_(std::move(stopwatch)) {}

// Readings are only ever subtracted from each other, so the clock's starting point does not
// matter.
std::int64_t PackageRelease::Now() const {
    if (stopwatch_) return stopwatch_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool PackageRelease::IsInsideFolder(const std::string& root, const std::string& key) {
    return PathGuard::Join(root, key).has_value();
}

bool PackageRelease::DelAllFile() {
    return AppMgr::DelAllFile();
}

engine::Routine PackageRelease::DelDownloadResInNewPacket() {
    LogRunMode();
    if (!IsPackedMode()) co_return;

    // Read before any cleanup, since DelAllFile would erase the remembered stamp.
    ticks = engine::Prefs::GetString(kStampPref, "");

    bool read = false;
    std::string stamp;
    {
        auto request =
            engine::WebRequest::Get(FileUrl(FileUtils::Instance().PackagedPath() + kStampFile));
        request->SendWebRequest();
        // The raw pointer held by the predicate stays valid because request lives in this frame
        // until the block ends, after the text has been copied out.
        co_await engine::WaitUntil([r = request.get()] { return r->isDone(); });
        if (request->isNetworkError() || request->isHttpError()) {
            _l::e(request->error());
        } else {
            read = true;
            stamp = request->text();
        }
    }

    // With "100" remembered, a packaged "200" starts the cleanup and a packaged "100" skips it. An
    // empty packaged stamp starts it even when the remembered one is empty too.
    if (read && (stamp.empty() || stamp != ticks)) {
        if (!AppMgr::DelCfgFile()) {
            DelAllFile();
            co_return;
        }
        _l::time("DelDownloadInPacket", "=========begin=========");
        bool failed = false;
        // A local, not a closure temporary of the co_await expression (GCC 12 mishandles those).
        const std::function<void()> onError = [&failed] { failed = true; };
        co_await AppMgr::DelDownloadInPacket(onError);
        _l::time("DelDownloadInPacket", "=========end=========");
        if (failed) {
            DelAllFile();
            co_return;
        }
    }

    // The stamp is stored only after the cleanup has succeeded. If the cleanup is interrupted, the
    // old stamp remains and the next start repeats the work.
    if (read) {
        GameMgr::Instance().BuildTicks = stamp;
        engine::Prefs::SetString(kStampPref, stamp);
    } else {
        _l::e("读取游戏打包时间异常");
        GameMgr::Instance().BuildTicks = "";
        DelAllFile();
        // Must follow the wipe, which deletes all preferences and would take this entry with it.
        engine::Prefs::SetString(kStampPref, "");
    }
}

engine::Routine PackageRelease::ReleaseScript(std::function<void(std::string)> msgAction,
                                              std::function<void(double)> unzipPro,
                                              std::function<void(int)> finishedAction,
                                              float waitTime) {
    if (waitTime > 0) co_await engine::WaitForSeconds(waitTime);
    LogRunMode();
    if (!IsPackedMode()) {
        _l::l(
            "==========================不是打包模式不进行文件校验"
            "=====================================");
        CallSafely("ReleaseScript", finishedAction, 1);
        co_await engine::WaitForEndOfFrame();
        co_return;
    }
    CallSafely("ReleaseScript", msgAction, std::string("校验文件中。。。"));
    // Gives up the rest of the frame so the message has a chance to be drawn before the file work
    // starts.
    co_await engine::WaitForEndOfFrame();

    bool failed = false;
    const std::function<void(bool)> onChecked = [&failed](bool ret) { failed = ret; };
    co_await CheckFileCrc(msgAction, kCheckList, onChecked);
    _l::l("checkDbFileCrc 方法执行完:{0}", failed);
    _l::l("checkDbFileCrc 方法之后");
    if (failed) {
        DelAllFile();
        CallSafely("ReleaseScript", finishedAction, 100);
    } else {
        CallSafely("ReleaseScript", finishedAction, 1);
    }
}

// Each path that returns calls retBack once, so the caller's flag is set by the time its co_await
// resumes. The parameters are taken by value because they must outlast the suspensions.
engine::Routine PackageRelease::CheckFileCrc(std::function<void(std::string)> msgAction,
                                             std::string fileName,
                                             std::function<void(bool)> retBack) {
    FileUtils& files = FileUtils::Instance();
    const std::string root = files.WritablePath();
    const std::string listPath = root + fileName;
    if (!files.ExistFile(listPath)) {
        _l::l("未发现校验文件：" + listPath);
        CallSafely("CheckFileCrc", retBack, false);
        co_await engine::WaitForEndOfFrame();
        co_return;
    }

    const std::string text = files.ReadFile(listPath);
    _l::l("验证文件：" + listPath);
    _l::l("验证文件内容：" + text);
    const std::optional<std::vector<CheckListEntry>> list = CheckList::Parse(text);
    if (!list) {
        _l::e("校验文件格式错误：" + listPath);
        CallSafely("CheckFileCrc", retBack, true);
        co_return;
    }

    const std::size_t total = list->size();
    std::size_t count = 0;
    auto report = [&] {
        const std::string progress =
            "校验资源文件中(" + std::to_string(count) + "/" + std::to_string(total) + ")";
        _l::l(progress);
        CallSafely("CheckFileCrc", msgAction, progress);
    };

    std::int64_t sliceStart = Now();
    for (const CheckListEntry& entry : *list) {
        ++count;
        const std::string fullPath = root + entry.name;
        // Tested before the CRC is computed, so a rejected key is not opened for reading.
        if (!IsInsideFolder(root, entry.name)) {
            _l::e("file: {0},crc:{1},outside the writable folder", fullPath, entry.value);
            _l::l("文件校验不一致，" + fullPath);
            CallSafely("CheckFileCrc", retBack, true);
            co_return;
        }
        const std::int64_t calCrc = CrcUtil::Crc32File(fullPath);
        _l::l("file: {0},crc:{1},calCrc:{2}", fullPath, entry.value, calCrc);
        if (entry.crc != calCrc) {
            _l::l("文件校验不一致，" + fullPath);
            CallSafely("CheckFileCrc", retBack, true);
            co_return;
        }
        // The time is tested between files, so a single file is not split. With files of 12 ms
        // each, the third brings the slice to 36 ms, which exceeds 30 and ends it. The slice
        // restarts after the wait, so time spent waiting is not counted.
        if (Now() - sliceStart > kSliceMillis) {
            report();
            co_await engine::WaitForEndOfFrame();
            sliceStart = Now();
        }
    }

    _l::l("删除文件：" + listPath);
    // Deleting the list marks the content as verified: the next run finds no list and passes at
    // once.
    files.DelFile(listPath);
    // Reports the final count even when the last slice was short; an empty list gives (0/0).
    report();
    CallSafely("CheckFileCrc", retBack, false);
    co_await engine::WaitForEndOfFrame();
}

}  // namespace host
