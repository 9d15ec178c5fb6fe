#pragma once
// AndroidPlatform: the platform bridge on Android, static calls by name on the Android component
// "com.brightkite.base.PlatformUtil".
//
// Gate: until the user has agreed to the permission terms (the preference
// "Login-AgreePermission" absent or "0", read anew on every call) the device queries getDeviceId,
// getImei, getLocalMac, getAndroidId, getBattery, getBatteryCharge, checkIsRunningInEmulator,
// getSimInfo and getPhoneModel answer their gate value ("", 100 or 0) without reaching Java.
// Other operations always call Java.
//
// Callbacks: the constructor binds the class's `static native void sendMessage(String objectName,
// String methodName, String message)` to the engine's Java message bridge, so the Android side
// can deliver "PlatformCallback"/"PlatformErrorMsg" from any thread; the bridge hands them to
// the named scene object on the main thread at the next frame.
//
// Failures: a Java exception or a missing class or method is cleared, logged, and answered with
// an empty result ("", 0, false). NOT thread safe: call on the main thread.

#include <string>

#include "engine/jni/JavaClass.h"
#include "host/platform/IPlatform.h"

namespace host {

class AndroidPlatform final : public IPlatform {
public:
    static constexpr const char* kClassName = "com.brightkite.base.PlatformUtil";
    static constexpr const char* kPermissionKey = "Login-AgreePermission";
    // The name of the static native method through which Java delivers callbacks.
    static constexpr const char* kSendMessageNative = "sendMessage";

    AndroidPlatform();

    // True when the Android class was found.
    bool IsAvailable() const { return jc.IsValid(); }

    void setDefaultCallHostObjectName(const std::string& value) override;
    void copy2Clipboard(const std::string& value) override;
    std::string pasteByClipboard() override;
    void vibrate(int time) override;
    std::string getDeviceId() override;
    std::string getImei() override;
    std::string getLocalMac() override;
    std::string getAndroidId() override;
    // The tag compiled into this build (GAMEHOST_ANDROID_GAME_TAG); Java is not asked.
    std::string getGameTag() override;
    std::string getChannel() override;
    bool isAvilible(const std::string& packageName) override;
    void jumpApp(const std::string& uri) override;
    int getVersionCode() override;
    std::string getVersionName() override;
    void wechatLogin(const std::string& appid, const std::string& universalLink) override;
    void wechatPay(const std::string& code, const std::string& payMoney) override;
    void wechatShare(const std::string& picturePath, int shareType) override;
    void wxLogin() override;
    void toast(const std::string& msg) override;
    std::string getEntrance() override;
    void wxAppPay(const std::string& payConfig) override;
    void jumpWeChatMiniProgram(const std::string& miniAppId, const std::string& path) override;
    void aliAppPay(const std::string& payConfig) override;
    void rewardVideoPlay(const std::string& tag, const std::string& userId) override;
    void rewardVideoPlayV2(const std::string& sdkName, const std::string& posId,
                           const std::string& tag, const std::string& userId) override;
    void installPackage(const std::string& path) override;
    std::string getPackageSha1() override;
    int getBattery() override;
    int getBatteryCharge() override;
    int checkIsRunningInEmulator() override;
    std::string getSimInfo() override;
    std::string getPhoneModel() override;
    // A fixed notice; the facade answers getRatio itself and never reaches this.
    std::string getRatio() override;
    void initOneKeyLogin() override {}
    void getOneKeyLoginToken() override {}
    void startRangers() override;
    void rangersSendRegister(const std::string& registerWay) override;
    void rangersSendPurchase(int number) override;

private:
    // True when the user has agreed to the permission terms.
    static bool PermissionAgreed();
    std::string Text(const char* method, std::initializer_list<engine::JavaArg> args = {}) const;
    int Int(const char* method) const;

    engine::JavaClass jc;
};

}  // namespace host
