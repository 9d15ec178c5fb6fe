/*
 * Answers the few desktop operations that need more than a constant. Identity queries ask the
 * installed run-mode source first and fall back when it has no usable value; the rest go to the
 * desktop clipboard or standard output.
 */
#include "host/platform/WinPlatform.h"

#include <cstdio>
#include <utility>

#include "engine/platform/PlatformInfo.h"
#include "host/platform/DesktopClipboard.h"

namespace host {
namespace {

// Shared by all instances and independent of them, so a source may be installed before the
// platform is created and outlives its disposal.
WinPlatform::RunModeSource& Source() {
    static WinPlatform::RunModeSource source;
    return source;
}

std::optional<WinPlatform::RunModeIds> RunMode() {
    const auto& source = Source();
    // Calling an empty std::function would throw, so a missing source is reported as no data.
    if (!source) return std::nullopt;
    return source();
}

}  // namespace

void WinPlatform::SetRunModeSource(RunModeSource source) {
    Source() = std::move(source);
}

void WinPlatform::copy2Clipboard(const std::string& value) {
    DesktopClipboard::Copy(value);
}

std::string WinPlatform::pasteByClipboard() {
    return DesktopClipboard::Paste();
}

std::string WinPlatform::getDeviceId() {
    if (auto runMode = RunMode(); runMode && !runMode->DeviceId.empty()) return runMode->DeviceId;
    return engine::PlatformInfo::DeviceUniqueIdentifier();
}

std::string WinPlatform::getGameTag() {
    if (auto runMode = RunMode(); runMode && !runMode->GameTag.empty()) return runMode->GameTag;
    return "Tidewater";
}

void WinPlatform::toast(const std::string& msg) {
    // The text is an argument, not the format, so a "%" in it prints literally. The flush shows
    // the line at once even when output is piped.
    std::printf("[toast] %s\n", msg.c_str());
    std::fflush(stdout);
}

void WinPlatform::installPackage(const std::string& path) {
    std::printf("[install] %s\n", path.c_str());
    std::fflush(stdout);
}

}  // namespace host
