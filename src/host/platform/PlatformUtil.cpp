/*
 * Owns the single platform object and passes operations straight to it. Instance() fills the slot
 * on first use, the constructor picks the implementation the build was compiled for, and each
 * forwarder then makes one virtual call with its arguments unchanged. getRatio is the exception
 * and reads the engine's screen. Dispose() empties the slot, so the next Instance() runs the whole
 * selection again.
 */
#include "host/platform/PlatformUtil.h"

#include <string>

#include "engine/platform/Screen.h"
#include "host/logging/_l.h"
#include "host/platform/WinPlatform.h"

#if defined(GAMEHOST_PLATFORM_ANDROID)
#include "host/platform/android/AndroidDeviceFeedback.h"
#include "host/platform/android/AndroidPlatform.h"
#include "host/util/GTools.h"
#endif

namespace host {
namespace {

// A function-local static, so the slot exists whenever it is first asked for, whatever the order
// of static initialisation. The pointer inside has no lock.
std::unique_ptr<PlatformUtil>& Slot() {
    static std::unique_ptr<PlatformUtil> s_instance;
    return s_instance;
}

// Runs only when the facade was given no implementation. A facade built over a supplied one
// therefore leaves the GTools feedback untouched, and Dispose() does not take back a feedback set
// here.
std::unique_ptr<IPlatform> CreateBuildPlatform() {
#if defined(GAMEHOST_PLATFORM_ANDROID)
    _l::l("Platform:Android");
    // GTools' haptics and permission requests reach the same Android side.
    GTools::SetDeviceFeedback(std::make_shared<AndroidDeviceFeedback>());
    return std::make_unique<AndroidPlatform>();
#else
    return std::make_unique<WinPlatform>();
#endif
}

}  // namespace

PlatformUtil& PlatformUtil::Instance() {
    auto& slot = Slot();
    // The slot stays empty until the constructor has returned, so nothing that runs during
    // construction may call Instance(): it would find no object and start building another.
    if (!slot) slot = std::make_unique<PlatformUtil>();
    return *slot;
}

// References obtained earlier from Instance() or Platform() dangle after this; fetch them again
// instead of keeping them. With an empty slot it does nothing.
void PlatformUtil::Dispose() {
    Slot().reset();
}

// The pointer is tested before it is moved from, and a null one is replaced by the build's
// platform. The member is thus set from the start, which is why the forwarders below call through
// it without a check.
PlatformUtil::PlatformUtil(std::unique_ptr<IPlatform> implementation)
    : platform(implementation ? std::move(implementation) : CreateBuildPlatform()) {}

void PlatformUtil::setDefaultCallHostObjectName(const std::string& value) {
    platform->setDefaultCallHostObjectName(value);
}
void PlatformUtil::copy2Clipboard(const std::string& value) {
    platform->copy2Clipboard(value);
}
std::string PlatformUtil::pasteByClipboard() {
    return platform->pasteByClipboard();
}
void PlatformUtil::vibrate(int time) {
    platform->vibrate(time);
}
std::string PlatformUtil::getDeviceId() {
    return platform->getDeviceId();
}
std::string PlatformUtil::getImei() {
    return platform->getImei();
}
std::string PlatformUtil::getLocalMac() {
    return platform->getLocalMac();
}
std::string PlatformUtil::getAndroidId() {
    return platform->getAndroidId();
}
std::string PlatformUtil::getGameTag() {
    return platform->getGameTag();
}
std::string PlatformUtil::getChannel() {
    return platform->getChannel();
}
bool PlatformUtil::isAvilible(const std::string& packageName) {
    return platform->isAvilible(packageName);
}
void PlatformUtil::jumpApp(const std::string& uri) {
    platform->jumpApp(uri);
}
// The answer depends on the build: the desktop returns 2147483647, the largest 32-bit int, so no
// int version compares as newer, while Android returns 0 when the Java call fails.
int PlatformUtil::getVersionCode() {
    return platform->getVersionCode();
}
std::string PlatformUtil::getVersionName() {
    return platform->getVersionName();
}
void PlatformUtil::wechatLogin(const std::string& appid, const std::string& universalLink) {
    platform->wechatLogin(appid, universalLink);
}
void PlatformUtil::wechatPay(const std::string& code, const std::string& payMoney) {
    platform->wechatPay(code, payMoney);
}
void PlatformUtil::wechatShare(const std::string& picturePath, int shareType) {
    platform->wechatShare(picturePath, shareType);
}
void PlatformUtil::wxLogin() {
    platform->wxLogin();
}
void PlatformUtil::toast(const std::string& msg) {
    platform->toast(msg);
}
std::string PlatformUtil::getEntrance() {
    return platform->getEntrance();
}
void PlatformUtil::wxAppPay(const std::string& payConfig) {
    platform->wxAppPay(payConfig);
}
void PlatformUtil::jumpWeChatMiniProgram(const std::string& miniAppId, const std::string& path) {
    platform->jumpWeChatMiniProgram(miniAppId, path);
}
void PlatformUtil::aliAppPay(const std::string& payConfig) {
    platform->aliAppPay(payConfig);
}
void PlatformUtil::rewardVideoPlay(const std::string& tag, const std::string& userId) {
    platform->rewardVideoPlay(tag, userId);
}
// All four parameters are strings, so a swapped pair still compiles; keep this order the same in
// the interface, here and in the implementations.
void PlatformUtil::rewardVideoPlayV2(const std::string& sdkName, const std::string& posId,
                                     const std::string& tag, const std::string& userId) {
    platform->rewardVideoPlayV2(sdkName, posId, tag, userId);
}
void PlatformUtil::installPackage(const std::string& path) {
    platform->installPackage(path);
}
std::string PlatformUtil::getPackageSha1() {
    return platform->getPackageSha1();
}
int PlatformUtil::getBattery() {
    return platform->getBattery();
}
int PlatformUtil::getBatteryCharge() {
    return platform->getBatteryCharge();
}
int PlatformUtil::checkIsRunningInEmulator() {
    return platform->checkIsRunningInEmulator();
}
std::string PlatformUtil::getSimInfo() {
    return platform->getSimInfo();
}
std::string PlatformUtil::getPhoneModel() {
    return platform->getPhoneModel();
}

// Built from the current screen size on every call, so a changed size shows up in the next answer.
// Calling getRatio on Platform() bypasses this and gives the implementation's own text, "pc" on
// the desktop.
std::string PlatformUtil::getRatio() {
    return std::to_string(engine::Screen::width()) + "*" + std::to_string(engine::Screen::height());
}

void PlatformUtil::initOneKeyLogin() {
    platform->initOneKeyLogin();
}
void PlatformUtil::getOneKeyLoginToken() {
    platform->getOneKeyLoginToken();
}
void PlatformUtil::startRangers() {
    platform->startRangers();
}
void PlatformUtil::rangersSendRegister(const std::string& registerWay) {
    platform->rangersSendRegister(registerWay);
}
void PlatformUtil::rangersSendPurchase(int number) {
    platform->rangersSendPurchase(number);
}

}  // namespace host
