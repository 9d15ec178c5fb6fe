#pragma once
// PlatformUtil: the facade through which the host and the scripts reach the platform.
//
// Instance() creates the implementation of the build on first use: AndroidPlatform in an Android
// build (GAMEHOST_PLATFORM=android; it logs "Platform:Android" first), WinPlatform otherwise.
// Every operation forwards to it, except getRatio, which the facade answers itself with the
// screen's "width*height" in pixels.
//
// Platform callbacks: the Android side may deliver "PlatformCallback"/"PlatformErrorMsg" from
// any Java thread; the engine's Java message bridge posts each one to the main thread, where the
// next frame hands it, in order, to the scene object named with setDefaultCallHostObjectName.
//
// NOT thread safe: Instance, Dispose and the operations run on the main thread.

#include <memory>
#include <string>

#include "host/platform/IPlatform.h"

namespace host {

class PlatformUtil final : public IPlatform {
public:
    static PlatformUtil& Instance();
    // Drops the instance; the next Instance() creates a fresh one.
    static void Dispose();

    // A facade over the given implementation (the build's own one when null).
    explicit PlatformUtil(std::unique_ptr<IPlatform> implementation = nullptr);

    // The implementation the facade forwards to.
    IPlatform& Platform() { return *platform; }

    void setDefaultCallHostObjectName(const std::string& value) override;
    void copy2Clipboard(const std::string& value) override;
    std::string pasteByClipboard() override;
    void vibrate(int time) override;
    std::string getDeviceId() override;
    std::string getImei() override;
    std::string getLocalMac() override;
    std::string getAndroidId() override;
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
    // The screen's width and height in pixels joined by "*", e.g. "1080*1920".
    std::string getRatio() override;
    void initOneKeyLogin() override;
    void getOneKeyLoginToken() override;
    void startRangers() override;
    void rangersSendRegister(const std::string& registerWay) override;
    void rangersSendPurchase(int number) override;

private:
    std::unique_ptr<IPlatform> platform;
};

}  // namespace host
