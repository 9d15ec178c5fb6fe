/*
 * Checks the facade that the rest of the host uses to reach its platform implementation. A strict
 * mock behind a facade object proves that calls are passed on unchanged; further tests cover the
 * screen ratio, which the facade answers itself, and the shared instance that a desktop build
 * creates. The tests change process-wide state, namely the screen resolution, the run-mode source
 * and the shared instance, so the fixture puts all three back after each test.
 */
#include "host/platform/PlatformUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/platform/Screen.h"
#include "host/platform/WinPlatform.h"

namespace {

using host::PlatformUtil;
using ::testing::Return;
using ::testing::StrictMock;

// Stands in for a whole platform implementation. The override marks make the compiler reject an
// entry whose signature no longer matches the interface, and a pure virtual operation left out
// here would keep the mock from being instantiated. A new operation in the interface therefore
// needs a line here as well as an expectation and a call in the forwarding test.
class MockPlatform : public host::IPlatform {
public:
    MOCK_METHOD(void, setDefaultCallHostObjectName, (const std::string&), (override));
    MOCK_METHOD(void, copy2Clipboard, (const std::string&), (override));
    MOCK_METHOD(std::string, pasteByClipboard, (), (override));
    MOCK_METHOD(void, vibrate, (int), (override));
    MOCK_METHOD(std::string, getDeviceId, (), (override));
    MOCK_METHOD(std::string, getImei, (), (override));
    MOCK_METHOD(std::string, getLocalMac, (), (override));
    MOCK_METHOD(std::string, getAndroidId, (), (override));
    MOCK_METHOD(std::string, getGameTag, (), (override));
    MOCK_METHOD(std::string, getChannel, (), (override));
    MOCK_METHOD(bool, isAvilible, (const std::string&), (override));
    MOCK_METHOD(void, jumpApp, (const std::string&), (override));
    MOCK_METHOD(int, getVersionCode, (), (override));
    MOCK_METHOD(std::string, getVersionName, (), (override));
    MOCK_METHOD(void, wechatLogin, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, wechatPay, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, wechatShare, (const std::string&, int), (override));
    MOCK_METHOD(void, wxLogin, (), (override));
    MOCK_METHOD(void, toast, (const std::string&), (override));
    MOCK_METHOD(std::string, getEntrance, (), (override));
    MOCK_METHOD(void, wxAppPay, (const std::string&), (override));
    MOCK_METHOD(void, jumpWeChatMiniProgram, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, aliAppPay, (const std::string&), (override));
    MOCK_METHOD(void, rewardVideoPlay, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, rewardVideoPlayV2,
                (const std::string&, const std::string&, const std::string&, const std::string&),
                (override));
    MOCK_METHOD(void, installPackage, (const std::string&), (override));
    MOCK_METHOD(std::string, getPackageSha1, (), (override));
    MOCK_METHOD(int, getBattery, (), (override));
    MOCK_METHOD(int, getBatteryCharge, (), (override));
    MOCK_METHOD(int, checkIsRunningInEmulator, (), (override));
    MOCK_METHOD(std::string, getSimInfo, (), (override));
    MOCK_METHOD(std::string, getPhoneModel, (), (override));
    MOCK_METHOD(std::string, getRatio, (), (override));
    MOCK_METHOD(void, initOneKeyLogin, (), (override));
    MOCK_METHOD(void, getOneKeyLoginToken, (), (override));
    MOCK_METHOD(void, startRangers, (), (override));
    MOCK_METHOD(void, rangersSendRegister, (const std::string&), (override));
    MOCK_METHOD(void, rangersSendPurchase, (int), (override));
};

class PlatformUtilFacade : public ::testing::Test {
protected:
    // Runs after failed tests too, so a fatal assertion in the body cannot leak a changed
    // resolution, run-mode source or shared instance into the next test.
    void TearDown() override {
        engine::Screen::SetResolution(savedWidth, savedHeight);
        host::WinPlatform::SetRunModeSource({});
        PlatformUtil::Dispose();
    }
    // Read while the fixture is being constructed, before a test body can change the resolution,
    // so TearDown has the original size to restore.
    const int savedWidth = engine::Screen::width();
    const int savedHeight = engine::Screen::height();
};

// Each facade operation reaches the implementation's operation of the same name with the same
// arguments, and hands its result back unchanged. A strict mock fails on any other call.
TEST_F(PlatformUtilFacade, ForwardsEveryOperationToTheSameNamedOne) {
    auto owned = std::make_unique<StrictMock<MockPlatform>>();
    // The reference is taken before the pointer is moved into the facade. Moving a unique_ptr does
    // not move the object it owns, so the expectations below still go to the mock that the facade
    // calls.
    auto& mock = *owned;
    PlatformUtil facade(std::move(owned));

    // Each expectation without an explicit count demands exactly one call, and they are all set
    // before the first call, as gMock requires. No sequence is declared, so the order of the calls
    // is not part of the test. A missing call is reported when the mock is destroyed.
    EXPECT_CALL(mock, setDefaultCallHostObjectName("StartScene"));
    EXPECT_CALL(mock, copy2Clipboard("c"));
    EXPECT_CALL(mock, pasteByClipboard()).WillOnce(Return("p"));
    EXPECT_CALL(mock, vibrate(30));
    EXPECT_CALL(mock, getDeviceId()).WillOnce(Return("d"));
    EXPECT_CALL(mock, getImei()).WillOnce(Return("i"));
    EXPECT_CALL(mock, getLocalMac()).WillOnce(Return("m"));
    EXPECT_CALL(mock, getAndroidId()).WillOnce(Return("a"));
    EXPECT_CALL(mock, getGameTag()).WillOnce(Return("CedarK"));
    EXPECT_CALL(mock, getChannel()).WillOnce(Return("ch"));
    // Answers true because a mocked bool gives false by default; a facade that lost the result
    // would be noticed.
    EXPECT_CALL(mock, isAvilible("pkg")).WillOnce(Return(true));
    EXPECT_CALL(mock, jumpApp("u"));
    EXPECT_CALL(mock, getVersionCode()).WillOnce(Return(12));
    EXPECT_CALL(mock, getVersionName()).WillOnce(Return("1.2"));
    EXPECT_CALL(mock, wechatLogin("app", "link"));
    EXPECT_CALL(mock, wechatPay("code", "6"));
    EXPECT_CALL(mock, wechatShare("pic", 2));
    EXPECT_CALL(mock, wxLogin());
    EXPECT_CALL(mock, toast("t"));
    EXPECT_CALL(mock, getEntrance()).WillOnce(Return("Deploy"));
    EXPECT_CALL(mock, wxAppPay("wx"));
    EXPECT_CALL(mock, jumpWeChatMiniProgram("mini", "path"));
    EXPECT_CALL(mock, aliAppPay("ali"));
    EXPECT_CALL(mock, rewardVideoPlay("tag", "user"));
    // Four parameters of the same type could be swapped without a compiler error, so each gets a
    // different text and an exchange of any two fails the match.
    EXPECT_CALL(mock, rewardVideoPlayV2("sdk", "pos", "tag", "user"));
    EXPECT_CALL(mock, installPackage("/x/temp.apk"));
    EXPECT_CALL(mock, getPackageSha1()).WillOnce(Return("AB:CD"));
    EXPECT_CALL(mock, getBattery()).WillOnce(Return(55));
    EXPECT_CALL(mock, getBatteryCharge()).WillOnce(Return(1));
    EXPECT_CALL(mock, checkIsRunningInEmulator()).WillOnce(Return(1));
    EXPECT_CALL(mock, getSimInfo()).WillOnce(Return("sim"));
    EXPECT_CALL(mock, getPhoneModel()).WillOnce(Return("model"));
    EXPECT_CALL(mock, initOneKeyLogin());
    EXPECT_CALL(mock, getOneKeyLoginToken());
    EXPECT_CALL(mock, startRangers());
    EXPECT_CALL(mock, rangersSendRegister("way"));
    EXPECT_CALL(mock, rangersSendPurchase(8));

    // The calls without a result have no check of their own here: the expectations above verify
    // their arguments. Calls with a result are compared with the value the mock was told to
    // return.
    facade.setDefaultCallHostObjectName("StartScene");
    facade.copy2Clipboard("c");
    EXPECT_EQ(facade.pasteByClipboard(), "p");
    facade.vibrate(30);
    EXPECT_EQ(facade.getDeviceId(), "d");
    EXPECT_EQ(facade.getImei(), "i");
    EXPECT_EQ(facade.getLocalMac(), "m");
    EXPECT_EQ(facade.getAndroidId(), "a");
    EXPECT_EQ(facade.getGameTag(), "CedarK");
    EXPECT_EQ(facade.getChannel(), "ch");
    // The spelling is that of the interface; renaming it means changing the interface, its
    // implementations and this mock together.
    EXPECT_TRUE(facade.isAvilible("pkg"));
    facade.jumpApp("u");
    EXPECT_EQ(facade.getVersionCode(), 12);
    EXPECT_EQ(facade.getVersionName(), "1.2");
    facade.wechatLogin("app", "link");
    facade.wechatPay("code", "6");
    facade.wechatShare("pic", 2);
    facade.wxLogin();
    facade.toast("t");
    EXPECT_EQ(facade.getEntrance(), "Deploy");
    facade.wxAppPay("wx");
    facade.jumpWeChatMiniProgram("mini", "path");
    facade.aliAppPay("ali");
    facade.rewardVideoPlay("tag", "user");
    facade.rewardVideoPlayV2("sdk", "pos", "tag", "user");
    facade.installPackage("/x/temp.apk");
    EXPECT_EQ(facade.getPackageSha1(), "AB:CD");
    EXPECT_EQ(facade.getBattery(), 55);
    EXPECT_EQ(facade.getBatteryCharge(), 1);
    EXPECT_EQ(facade.checkIsRunningInEmulator(), 1);
    EXPECT_EQ(facade.getSimInfo(), "sim");
    EXPECT_EQ(facade.getPhoneModel(), "model");
    facade.initOneKeyLogin();
    facade.getOneKeyLoginToken();
    facade.startRangers();
    facade.rangersSendRegister("way");
    facade.rangersSendPurchase(8);
}

TEST_F(PlatformUtilFacade, GetRatioIsTheScreenSizeNeverTheImplementationsAnswer) {
    auto owned = std::make_unique<StrictMock<MockPlatform>>();  // getRatio must not be called
    PlatformUtil facade(std::move(owned));
    engine::Screen::SetResolution(1080, 1920);
    EXPECT_EQ(facade.getRatio(), "1080*1920");
    // A second size shows that the text is built from the current resolution on each call: 750 and
    // 1334 must give "750*1334", not the earlier "1080*1920".
    engine::Screen::SetResolution(750, 1334);
    EXPECT_EQ(facade.getRatio(), "750*1334");

    // The desktop implementation's own "pc" is not reached either.
    EXPECT_EQ(PlatformUtil::Instance().getRatio(), "750*1334");
}

// An Android build (GAMEHOST_PLATFORM=android) selects AndroidPlatform instead; its tests check
// that.
#if !defined(GAMEHOST_PLATFORM_ANDROID)
TEST_F(PlatformUtilFacade, DesktopBuildUsesTheDesktopAnswersAndDisposeStartsFresh) {
    PlatformUtil& first = PlatformUtil::Instance();
    // Comparing addresses proves that repeated calls return one shared object and not equal
    // copies.
    EXPECT_EQ(&first, &PlatformUtil::Instance());
    EXPECT_EQ(first.getChannel(), "guanfang");
    // This is the largest value of a 32-bit signed int, so no other version code of that type
    // compares higher.
    EXPECT_EQ(first.getVersionCode(), 2147483647);

    // Installed after the shared instance already exists, so the new tag can only appear if the
    // source is asked at the time of the call.
    host::WinPlatform::SetRunModeSource([] {
        return host::WinPlatform::RunModeIds{"dev", "Lotus"};
    });
    EXPECT_EQ(PlatformUtil::Instance().getGameTag(), "Lotus");  // read anew on each call
    PlatformUtil::Dispose();
    // The source is set on the WinPlatform class, not on an instance, so it survives the disposal
    // and the newly obtained instance gives the same tag.
    EXPECT_EQ(PlatformUtil::Instance().getGameTag(), "Lotus");
}
#endif

}  // namespace
