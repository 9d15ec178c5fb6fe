#pragma once
// IPlatform: every operation of the device services, in slot order.
//
// The implementations are AndroidPlatform (static calls on the Android component) and
// WinPlatform (the desktop's fixed answers); PlatformUtil is the facade the host and the scripts
// use. Operations whose outcome comes later (login, payment, sharing, reward videos) return
// nothing; the outcome arrives as a "PlatformCallback" or "PlatformErrorMsg" message on the scene
// object named with setDefaultCallHostObjectName.
//
// Failures are reported, not raised: an operation that cannot reach the platform returns an
// empty result ("", 0, false). NOT thread safe: call on the main thread.

#include <string>

namespace host {

class IPlatform {
public:
    virtual ~IPlatform() = default;

    virtual void setDefaultCallHostObjectName(const std::string& value) = 0;  // 1
    virtual void copy2Clipboard(const std::string& value) = 0;
    virtual std::string pasteByClipboard() = 0;
    virtual void vibrate(int time) = 0;
    virtual std::string getDeviceId() = 0;  // 5
    virtual std::string getImei() = 0;
    virtual std::string getLocalMac() = 0;
    virtual std::string getAndroidId() = 0;
    virtual std::string getGameTag() = 0;
    virtual std::string getChannel() = 0;  // 10
    virtual bool isAvilible(const std::string& packageName) = 0;
    virtual void jumpApp(const std::string& uri) = 0;
    virtual int getVersionCode() = 0;
    virtual std::string getVersionName() = 0;
    virtual void wechatLogin(const std::string& appid, const std::string& universalLink) = 0;  // 15
    virtual void wechatPay(const std::string& code, const std::string& payMoney) = 0;
    virtual void wechatShare(const std::string& picturePath, int shareType) = 0;
    virtual void wxLogin() = 0;
    virtual void toast(const std::string& msg) = 0;
    virtual std::string getEntrance() = 0;  // 20
    virtual void wxAppPay(const std::string& payConfig) = 0;
    virtual void jumpWeChatMiniProgram(const std::string& miniAppId, const std::string& path) = 0;
    virtual void aliAppPay(const std::string& payConfig) = 0;
    virtual void rewardVideoPlay(const std::string& tag, const std::string& userId) = 0;
    virtual void rewardVideoPlayV2(const std::string& sdkName, const std::string& posId,
                                   const std::string& tag, const std::string& userId) = 0;  // 25
    virtual void installPackage(const std::string& path) = 0;
    virtual std::string getPackageSha1() = 0;
    virtual int getBattery() = 0;
    virtual int getBatteryCharge() = 0;
    virtual int checkIsRunningInEmulator() = 0;  // 30
    virtual std::string getSimInfo() = 0;
    virtual std::string getPhoneModel() = 0;
    virtual std::string getRatio() = 0;
    virtual void initOneKeyLogin() = 0;
    virtual void getOneKeyLoginToken() = 0;  // 35
    virtual void startRangers() = 0;
    virtual void rangersSendRegister(const std::string& registerWay) = 0;
    virtual void rangersSendPurchase(int number) = 0;  // 38
};

}  // namespace host
