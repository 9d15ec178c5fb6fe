/*
 * Pins down what the desktop implementation answers when there is no phone behind it. Most queries
 * have constant answers; the game tag and the device id come from a replaceable run-mode source,
 * with fallbacks when it offers nothing. Commands are either without effect or, for toasts and
 * installs, written to standard output. The source is static, so the fixture clears it after each
 * test.
 */
#include "host/platform/WinPlatform.h"

#include <gtest/gtest.h>

#include "engine/platform/PlatformInfo.h"

namespace {

using host::WinPlatform;

class WinPlatformDesktop : public ::testing::Test {
protected:
    void TearDown() override { WinPlatform::SetRunModeSource({}); }
    host::WinPlatform platform;
};

TEST_F(WinPlatformDesktop, FixedDesktopAnswers) {
    EXPECT_EQ(platform.getVersionCode(), 2147483647);
    EXPECT_EQ(platform.getVersionName(), "1.0.0");
    EXPECT_EQ(platform.getChannel(), "guanfang");
    EXPECT_EQ(platform.getSimInfo(), "pc");
    EXPECT_EQ(platform.getPhoneModel(), "pc");
    EXPECT_EQ(platform.getRatio(), "pc");
    EXPECT_EQ(platform.getImei(), "");
    EXPECT_EQ(platform.getLocalMac(), "");
    EXPECT_EQ(platform.getAndroidId(), "");
    EXPECT_EQ(platform.getEntrance(), "");
    EXPECT_EQ(platform.getPackageSha1(), "");
    EXPECT_FALSE(platform.isAvilible("com.tencent.mm"));
    EXPECT_EQ(platform.getBattery(), 0);
    EXPECT_EQ(platform.getBatteryCharge(), 0);
    EXPECT_EQ(platform.checkIsRunningInEmulator(), 0);
}

TEST_F(WinPlatformDesktop, GameTagAndDeviceIdComeFromTheRunMode) {
    struct Case {
        const char* name;
        // Distinguishes a source that has no data at all (nullopt) from one whose values are empty
        // strings. Both must lead to the same fallbacks.
        std::optional<WinPlatform::RunModeIds> runMode;
        std::string gameTag;
        std::string deviceId;
    };
    const std::string engineId = engine::PlatformInfo::DeviceUniqueIdentifier();
    // The first two cases expect this id as the fallback. If it were empty, they could not tell a
    // fallback from a missing answer.
    ASSERT_FALSE(engineId.empty());
    const Case cases[] = {
        {"no run-mode data", std::nullopt, "Tidewater", engineId},
        {"empty run-mode values", WinPlatform::RunModeIds{"", ""}, "Tidewater", engineId},
        {"both set", WinPlatform::RunModeIds{"dev-7", "LotusK"}, "LotusK", "dev-7"},
    };
    for (const Case& c : cases) {
        // The lambda refers to the loop's current case, so it is valid only within this round; the
        // next round replaces it and TearDown removes the last one.
        WinPlatform::SetRunModeSource([&] { return c.runMode; });
        EXPECT_EQ(platform.getGameTag(), c.gameTag) << c.name;
        EXPECT_EQ(platform.getDeviceId(), c.deviceId) << c.name;
    }
}

TEST_F(WinPlatformDesktop, OperationsWithoutADesktopMeaningDoNothing) {
    // None of these may fail or leave state behind; the answers afterwards are unchanged.
    platform.setDefaultCallHostObjectName("UpgradeScene");
    // These calls have no results to compare, so the test relies on their returning normally and
    // on the game tag below still being the default.
    platform.vibrate(100);
    platform.cancelVibrate();
    platform.wechatLogin("a", "b");
    platform.wxLogin();
    platform.wechatPay("c", "1");
    platform.wechatShare("/tmp/x.png", 1);
    platform.jumpApp("weixin://");
    platform.wxAppPay("{}");
    platform.aliAppPay("{}");
    platform.jumpWeChatMiniProgram("id", "path");
    platform.rewardVideoPlay("t", "u");
    platform.rewardVideoPlayV2("s", "p", "t", "u");
    platform.initOneKeyLogin();
    platform.getOneKeyLoginToken();
    platform.startRangers();
    platform.rangersSendRegister("wx");
    platform.rangersSendPurchase(6);
    EXPECT_EQ(platform.getGameTag(), "Tidewater");
}

TEST_F(WinPlatformDesktop, ToastsAndInstallsAreShownOnStandardOutput) {
    // Capturing has to start before the calls; GetCapturedStdout ends it and returns both lines,
    // so their order and line ends are checked too.
    testing::internal::CaptureStdout();
    platform.toast("正在加载中");
    platform.installPackage("/tmp/temp.apk");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[toast] 正在加载中\n[install] /tmp/temp.apk\n");
}

}  // namespace
