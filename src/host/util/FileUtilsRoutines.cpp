// The frame routines of FileUtils: loads through the engine's web request. They run on the main
// thread; the request's transfer runs on its own worker, which calls nothing of the host.

#include <filesystem>

#include "engine/asset/AssetDecoder.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/web/WebRequest.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"
#include "host/util/FileDownload.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

// The holder is a function-local static, so it is built on first use and can be set during
// start-up whatever the initialisation order. It is returned by reference because
// SetNetLevelSource assigns through it.
std::function<int()>& NetLevelSource() {
    static std::function<int()> source;
    return source;
}

// The local file a load path names, or "" for a web address.
std::string LocalFileOf(const std::string& path) {
    if (path.rfind("file://", 0) == 0) return path.substr(7);
    if (!path.empty() && path.front() == '/') return path;
    return "";
}

// Does nothing for a web address. The error_code overloads keep a file system error from throwing
// into the calling routine, and the is_regular_file test leaves folders alone.
void DeleteLocalFile(const std::string& path) {
    const std::string local = LocalFileOf(path);
    if (local.empty()) return;
    std::error_code ignored;
    if (std::filesystem::is_regular_file(local, ignored)) std::filesystem::remove(local, ignored);
}

bool Failed(const engine::WebRequest& request) {
    return request.isNetworkError() || request.isHttpError();
}

}  // namespace

void FileUtils::SetNetLevelSource(std::function<int()> source) {
    NetLevelSource() = std::move(source);
}

int FileUtils::NetLevel() {
    // An installed source wins outright; reachability is asked only while the holder is empty.
    if (const auto& source = NetLevelSource()) return source();
    switch (engine::PlatformInfo::InternetReachability()) {
        case engine::NetworkReachability::NotReachable:
            return 0;
        case engine::NetworkReachability::ViaCarrierDataNetwork:
            return 2;
        case engine::NetworkReachability::ViaLocalAreaNetwork:
            return 1;
    }
    // Reached only for a value outside the cases above, which then counts as local network.
    return 1;
}

int FileUtils::DownloadTimeout(int timeout, int netLevel) {
    // Only level 2 stretches the timeout, and the cast drops the fraction: 15 becomes 22 (from
    // 22.5).
    return netLevel == 2 ? static_cast<int>(timeout * 1.5) : timeout;
}

// The parameters are taken by value because the routine suspends: the copies live in its frame,
// while a caller's own strings may be gone by the time it resumes.
engine::Routine FileUtils::onloadData(std::string path, BytesHandler handler,
                                      FailHandler failhandle) {
    auto request = engine::WebRequest::Get(path);
    request->SendWebRequest();
    // The raw pointer stays valid because `request` is held by the suspended frame for the whole
    // wait.
    co_await engine::WaitUntil([r = request.get()] { return r->isDone(); });
    if (Failed(*request)) {
        _l::e("onloadData path:" + path + ",msg:" + request->error());
        CallSafely("onloadData", failhandle);
        // Leaving here skips the closing end-of-frame wait; the frame's cleanup drops the request.
        co_return;
    }
    const std::string& body = request->data();
    if (!body.empty()) {
        CallSafely("onloadData", handler, path, Bytes(body.begin(), body.end()));
    } else {
        CallSafely("onloadData", failhandle);
    }
    // Drops the request before the last wait rather than after it. `body` refers into the request,
    // so it must not be used below this line.
    request.reset();
    co_await engine::WaitForEndOfFrame();
}

engine::Routine FileUtils::onloadData(std::string path, TextHandler handler,
                                      FailHandler failhandle) {
    auto request = engine::WebRequest::Get(path);
    request->SendWebRequest();
    co_await engine::WaitUntil([r = request.get()] { return r->isDone(); });
    if (Failed(*request)) {
        _l::e(request->error());
        CallSafely("onloadData", failhandle);
        co_return;
    }
    // A copy of its own, unlike `body` in the bytes form, so it does not depend on the request
    // staying alive.
    const std::string text = request->text();
    if (!text.empty()) {
        CallSafely("onloadData", handler, text);
    } else {
        CallSafely("onloadData", failhandle);
    }
    request.reset();
    co_await engine::WaitForEndOfFrame();
}

engine::Routine FileUtils::onloadData(std::string path, std::function<void(int)> process,
                                      BytesHandler handler, FailHandler failhandle) {
    // The type of `handler` selects the bytes form, whose waits and callbacks all run inside this
    // co_await.
    co_await onloadData(std::move(path), std::move(handler), std::move(failhandle));
}

engine::Routine FileUtils::onloadImage(std::string path, TextureHandler handler,
                                       FailHandler failhandle) {
    auto request = engine::WebRequest::Get(path);
    request->SendWebRequest();
    co_await engine::WaitUntil([r = request.get()] { return r->isDone(); });
    if (Failed(*request)) {
        // The file is deleted before `failhandle` runs, so a handler that looks for it or fetches
        // it again does not meet the bad copy.
        DeleteLocalFile(path);
        _l::e(request->error());
        CallSafely("onloadImage", failhandle);
        co_return;
    }
    auto decoded = engine::DecodeTexture(
        std::filesystem::path(LocalFileOf(path).empty() ? path : LocalFileOf(path)).stem().string(),
        request->data());
    if (!decoded) {
        DeleteLocalFile(path);
        CallSafely("onloadImage", failhandle);
    } else {
        CallSafely("onloadImage", handler, path, decoded.asset);
    }
    request.reset();
    co_await engine::WaitForEndOfFrame();
}

engine::Routine FileUtils::DownloadFile(int timeout, std::string downloadUrl,
                                        std::string currentResLocalFileName,
                                        std::function<void(int)> processHandler,
                                        std::function<void(bool)> retAction) {
    // The network level is read once, at the start; a change during the transfer does not alter
    // the timeout. The adjusted value is also the one logged below.
    timeout = DownloadTimeout(timeout, NetLevel());
    DownloadOutcome outcome;
    co_await FileDownload::Run(
        downloadUrl, currentResLocalFileName, timeout, 100,
        [&](int percent, float, std::uint64_t) {
            CallSafely("DownloadFile", processHandler, percent);
        },
        {}, outcome);
    if (!outcome.ok) {
        _l::e("timeout:" + std::to_string(timeout) + ",msg:" + outcome.error + outcome.Tag() +
              ",url" + downloadUrl);
        CallSafely("DownloadFile", retAction, false);
        co_return;
    }
    _l::l("timeout:" + std::to_string(timeout) + ",download success:{0}", downloadUrl);
    // Success is reported before the end-of-frame wait, so `retAction` runs while this routine is
    // still unfinished.
    CallSafely("DownloadFile", retAction, true);
    co_await engine::WaitForEndOfFrame();
}

}  // namespace host
