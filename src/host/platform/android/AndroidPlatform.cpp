/*
 * Maps each operation to a static Java method, usually of the same name, through one class handle
 * resolved in the constructor. Text and Int turn a failed call into an empty result, so callers
 * never see an optional. Queries about the device and its user first pass PermissionAgreed, which
 * must stay ahead of the Java call. Operations without a result are sent and forgotten here.
 */
#include "host/platform/android/AndroidPlatform.h"

#include "engine/jni/JavaMessageBridge.h"
#include "engine/prefs/Prefs.h"
#include "host/logging/_l.h"

#ifndef GAMEHOST_ANDROID_GAME_TAG
// Used only when the build does not define the tag itself.
#define GAMEHOST_ANDROID_GAME_TAG "CedarK"
#endif

namespace host {

// Neither failure stops construction. Without the class the object still exists and its calls give
// empty results; without the native method outgoing calls still work, but outcomes sent back
// through it do not arrive.
AndroidPlatform::AndroidPlatform() : jc(kClassName) {
    if (!jc.IsValid()) {
        _l::e("AndroidPlatform: {0} is not available", kClassName);
        return;
    }
    if (!engine::JavaMessageBridge::Register(jc, kSendMessageNative)) {
        _l::w("AndroidPlatform: {0} cannot deliver callbacks (no native {1})", kClassName,
              kSendMessageNative);
    }
}

// A missing preference reads as "0" and so counts as not agreed; any other stored text, such as
// "1", counts as agreed. Nothing is cached, so agreement takes effect on the next query.
bool AndroidPlatform::PermissionAgreed() {
    return engine::Prefs::GetString(kPermissionKey, "0") != "0";
}

// A failed call and a Java method that really returned "" look the same to the caller; only the
// log tells them apart.
std::string AndroidPlatform::Text(const char* method,
                                  std::initializer_list<engine::JavaArg> args) const {
    return jc.CallStaticString(method, args).value_or("");
}

// As with Text, 0 may be a real answer or a failure.
int AndroidPlatform::Int(const char* method) const {
    return jc.CallStaticInt(method).value_or(0);
}

void AndroidPlatform::setDefaultCallHostObjectName(const std::string& value) {
    jc.CallStatic("setDefaultCallHostObjectName", {value});
}

void AndroidPlatform::copy2Clipboard(const std::string& value) {
    jc.CallStatic("copy2Clipboard", {value});
}

std::string AndroidPlatform::pasteByClipboard() {
    return Text("pasteByClipboard");
}

void AndroidPlatform::vibrate(int time) {
    jc.CallStatic("vibrate", {time});
}

std::string AndroidPlatform::getDeviceId() {
    // Returning here keeps the identifier from being read at all before agreement, rather than
    // reading it and hiding it.
    if (!PermissionAgreed()) return "";
    return Text("getDeviceId");
}

std::string AndroidPlatform::getImei() {
    if (!PermissionAgreed()) return "";
    return Text("getImei");
}

std::string AndroidPlatform::getLocalMac() {
    if (!PermissionAgreed()) return "";
    return Text("getLocalMac");
}

std::string AndroidPlatform::getAndroidId() {
    if (!PermissionAgreed()) return "";
    return Text("getAndroidId");
}

std::string AndroidPlatform::getGameTag() {
    return GAMEHOST_ANDROID_GAME_TAG;
}

std::string AndroidPlatform::getChannel() {
    return Text("getChannel");
}

// The spelling is also the Java method name looked up at run time, so changing the string on this
// side alone would make every answer false.
bool AndroidPlatform::isAvilible(const std::string& packageName) {
    return jc.CallStaticBool("isAvilible", {packageName}).value_or(false);
}

void AndroidPlatform::jumpApp(const std::string& uri) {
    jc.CallStatic("jumpApp", {uri});
}

int AndroidPlatform::getVersionCode() {
    return Int("getVersionCode");
}

std::string AndroidPlatform::getVersionName() {
    return Text("getVersionName");
}

// The Java name is wxLogin, not wechatLogin; the two string arguments set this call apart from the
// one without arguments in wxLogin() below.
void AndroidPlatform::wechatLogin(const std::string& appid, const std::string& universalLink) {
    jc.CallStatic("wxLogin", {appid, universalLink});
}

void AndroidPlatform::wechatPay(const std::string& code, const std::string& payMoney) {
    jc.CallStatic("wechatPay", {code, payMoney});
}

void AndroidPlatform::wechatShare(const std::string& picturePath, int shareType) {
    // Argument order and types, a string and then an int, form the signature looked up in Java, so
    // both sides must change together.
    jc.CallStatic("wechatShare", {picturePath, shareType});
}

void AndroidPlatform::wxLogin() {
    jc.CallStatic("wxLogin");
}

void AndroidPlatform::toast(const std::string& msg) {
    jc.CallStatic("toast", {msg});
}

std::string AndroidPlatform::getEntrance() {
    return Text("getEntrance");
}

void AndroidPlatform::wxAppPay(const std::string& payConfig) {
    jc.CallStatic("wxAppPay", {payConfig});
}

void AndroidPlatform::jumpWeChatMiniProgram(const std::string& miniAppId, const std::string& path) {
    _l::l("Android 跳转微信小程序 jumpWeChatMiniProgram 参数： \n<-> miniAppId:" + miniAppId +
          "\n<-> path:" + path);
    jc.CallStatic("jumpWeChatMiniProgram", {miniAppId, path});
}

void AndroidPlatform::aliAppPay(const std::string& payConfig) {
    jc.CallStatic("aliAppPay", {payConfig});
}

void AndroidPlatform::rewardVideoPlay(const std::string& tag, const std::string& userId) {
    jc.CallStatic("rewardVideoPlay", {tag, userId});
}

void AndroidPlatform::rewardVideoPlayV2(const std::string& sdkName, const std::string& posId,
                                        const std::string& tag, const std::string& userId) {
    jc.CallStatic("rewardVideoPlayV2", {sdkName, posId, tag, userId});
}

void AndroidPlatform::installPackage(const std::string& path) {
    jc.CallStatic("installPackage", {path});
}

std::string AndroidPlatform::getPackageSha1() {
    return Text("getPackageSha1");
}

int AndroidPlatform::getBattery() {
    // Before agreement the battery reads as full, not as 0, so code that reacts to a low charge
    // stays quiet. After agreement a failed call does give 0.
    if (!PermissionAgreed()) return 100;
    return Int("getBattery");
}

int AndroidPlatform::getBatteryCharge() {
    if (!PermissionAgreed()) return 0;
    return Int("getBatteryCharge");
}

int AndroidPlatform::checkIsRunningInEmulator() {
    if (!PermissionAgreed()) return 0;
    return Int("checkIsRunningInEmulator");
}

std::string AndroidPlatform::getSimInfo() {
    if (!PermissionAgreed()) return "";
    return Text("getSimInfo");
}

std::string AndroidPlatform::getPhoneModel() {
    if (!PermissionAgreed()) return "";
    return Text("getPhoneModel");
}

// The text tells the reader to get the screen size through PlatformUtil's getRatio instead. It is
// not a size and must not be split at "*".
std::string AndroidPlatform::getRatio() {
    return "屏幕尺寸请通过PlatformUtil.Instance:getRatio()获取";
}

// No permission check happens here or in the two calls below, so a caller that needs the user's
// agreement first must check it before calling.
void AndroidPlatform::startRangers() {
    jc.CallStatic("startRangers");
}

void AndroidPlatform::rangersSendRegister(const std::string& registerWay) {
    jc.CallStatic("rangersSendRegister", {registerWay});
}

void AndroidPlatform::rangersSendPurchase(int number) {
    jc.CallStatic("rangersSendPurchase", {number});
}

}  // namespace host
