#pragma once
// WinPlatform: the desktop answers of the platform bridge, used for development.
//
// Identity comes from the run-mode data or fixed values; the clipboard is DesktopClipboard;
// toasts and installer hand-overs are printed on standard output ("[toast] TEXT",
// "[install] PATH"), where a phone would show them; everything else that needs a phone does
// nothing. The run-mode data belongs to the application
// manager, which sits above the bridge, so the manager hands it over with SetRunModeSource.
//
// NOT thread safe: call on the main thread (the clipboard itself is safe from any thread).

#include <functional>
#include <optional>
#include <string>

#include "host/platform/IPlatform.h"

namespace host {

class WinPlatform final : public IPlatform {
public:
    // The run-mode values the desktop answers use.
    struct RunModeIds {
        std::string DeviceId;
        std::string GameTag;
    };
    // Returns the current run-mode values, or nothing when there is no run-mode data.
    using RunModeSource = std::function<std::optional<RunModeIds>()>;
    // Replaces the source (an empty function: no run-mode data, the default). It is asked anew
    // on every getDeviceId and getGameTag.
    static void SetRunModeSource(RunModeSource source);

    void setDefaultCallHostObjectName(const std::string& value) override {}
    void copy2Clipboard(const std::string& value) override;
    std::string pasteByClipboard() override;
    void vibrate(int time) override {}
    // The run-mode DeviceId when not empty, else the engine's unique device identifier.
    std::string getDeviceId() override;
    std::string getImei() override { return ""; }
    std::string getLocalMac() override { return ""; }
    std::string getAndroidId() override { return ""; }
    // The run-mode GameTag when run-mode data exists and the tag is not empty, else "Tidewater".
    std::string getGameTag() override;
    std::string getChannel() override { return "guanfang"; }
    bool isAvilible(const std::string& packageName) override { return false; }
    void jumpApp(const std::string& uri) override {}
    int getVersionCode() override { return 2147483647; }
    std::string getVersionName() override { return "1.0.0"; }
    void wechatLogin(const std::string& appid, const std::string& universalLink) override {}
    void wechatPay(const std::string& code, const std::string& payMoney) override {}
    void wechatShare(const std::string& picturePath, int shareType) override {}
    void wxLogin() override {}
    void toast(const std::string& msg) override;
    std::string getEntrance() override { return ""; }
    void wxAppPay(const std::string& payConfig) override {}
    void jumpWeChatMiniProgram(const std::string& miniAppId, const std::string& path) override {}
    void aliAppPay(const std::string& payConfig) override {}
    void rewardVideoPlay(const std::string& tag, const std::string& userId) override {}
    void rewardVideoPlayV2(const std::string& sdkName, const std::string& posId,
                           const std::string& tag, const std::string& userId) override {}
    void installPackage(const std::string& path) override;
    std::string getPackageSha1() override { return ""; }
    int getBattery() override { return 0; }
    int getBatteryCharge() override { return 0; }
    int checkIsRunningInEmulator() override { return 0; }
    std::string getSimInfo() override { return "pc"; }
    std::string getPhoneModel() override { return "pc"; }
    std::string getRatio() override { return "pc"; }
    void initOneKeyLogin() override {}
    void getOneKeyLoginToken() override {}
    void startRangers() override {}
    void rangersSendRegister(const std::string& registerWay) override {}
    void rangersSendPurchase(int number) override {}

    // Desktop only, outside the interface: does nothing.
    void cancelVibrate() {}
};

}  // namespace host
