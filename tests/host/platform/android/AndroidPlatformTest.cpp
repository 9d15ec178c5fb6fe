/*
 * Runs the Android implementation against a real Java VM in which a scripted class plays the
 * application's side. Tests set that class's answers, call the platform or the facade, and compare
 * the calls Java recorded with what was expected. Queries behind the user's agreement read a flag
 * from a preferences database that is new for each test. Outcomes travel the other way: a Java
 * thread queues them, and a step of the application on the main thread delivers them to a named
 * scene object. The macro on this line has to be defined before the header below it is included.
 */
#define GAMEHOST_TEST_JVM_HOOKS
#include "engine/jni/TestJvm.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/jni/JavaClass.h"
#include "engine/platform/Screen.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/GameObject.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/platform/android/AndroidPlatform.h"
#include "support/TempDir.h"

namespace {

using host::AndroidPlatform;

// The Java stand-in's controls (setAnswer, takeCalls, reset, awaitCallbacks).
class Component {
public:
    // Names the Java class the host itself calls, so answers set here are the ones the platform
    // gets. The class is looked up in a running VM, which is why the fixture starts the VM first.
    Component() : jc_("com.brightkite.base.PlatformUtil") {}
    // Answers are given as text even for numbers and booleans, such as "37" or "true". The value
    // "!throw" makes the Java method throw instead.
    void Answer(const std::string& method, const std::string& value) const {
        jc_.CallStatic("setAnswer", {method, value});
    }
    // Empties the record as it returns it, so each check sees only the calls made since the
    // previous one. A failed fetch gives "?" and not an empty text.
    std::string TakeCalls() const { return jc_.CallStaticString("takeCalls").value_or("?"); }
    void Reset() const { jc_.CallStatic("reset"); }
    // Waits until the outcomes under way on Java threads have been handed to the native side. They
    // are then only queued; a scene object receives them at the next application step.
    void AwaitCallbacks() const { jc_.CallStatic("awaitCallbacks"); }

private:
    engine::JavaClass jc_;
};

bool StartVm() {
    return testing_support::EnsureTestJvm(GAMEHOST_TEST_CLASSPATH);
}

class AndroidBridge : public ::testing::Test {
protected:
    void SetUp() override {
        // The VM is started by a member initialiser, where a fatal assertion cannot be used, so
        // the result is kept and checked here.
        ASSERT_TRUE(vmStarted) << "the Java VM did not start";
        engine::Log::SetConsole(false);
        // The Java class outlives each test, so answers and recorded calls of the previous one are
        // cleared first.
        component.Reset();
        // A database in a new temporary directory means that the agreement flag is absent at the
        // start of each test.
        ASSERT_TRUE(engine::Prefs::Open((prefsDir / "prefs.db").string()));
    }
    void TearDown() override {
        // Outcomes still on their way are delivered here, so none reaches a later test.
        component.AwaitCallbacks();
        // This needs the wait before it: without that, an outcome could be queued after the step
        // and turn up in the next test.
        app.Step(1);
        engine::Prefs::Close();
        host::_l::isPrint = false;
    }

    // Must stay the first member. Members are initialised in the order of declaration, and both
    // component and platform need the running VM.
    bool vmStarted = StartVm();
    engine::App app;
    Component component;
    testing_support::TempDir prefsDir;
    AndroidPlatform platform;  // made after the VM starts
};

// A gated query: its name on the Android side, the value the component answers when asked, the
// gate value, and the call through the host.
struct Gated {
    const char* method;
    const char* javaAnswer;
    // What the caller gets while the user has not agreed. It need not be empty or zero: the
    // battery level is reported as 100.
    std::string gateValue;
    std::function<std::string(AndroidPlatform&)> call;
};

// Brings text and number queries into one form so a single loop can test them. Numbers are turned
// into text, so a battery level of 37 is compared with the "37" that was set as the Java answer.
std::vector<Gated> GatedQueries() {
    // Takes a pointer to a member function and wraps it in a call on whichever platform object the
    // test passes in.
    auto text = [](std::string (AndroidPlatform::*op)()) {
        return [op](AndroidPlatform& p) { return (p.*op)(); };
    };
    auto number = [](int (AndroidPlatform::*op)()) {
        return [op](AndroidPlatform& p) { return std::to_string((p.*op)()); };
    };
    return {
        {"getDeviceId", "dev-1", "", text(&AndroidPlatform::getDeviceId)},
        {"getImei", "imei-2", "", text(&AndroidPlatform::getImei)},
        {"getLocalMac", "02:00:00:00:00:00", "", text(&AndroidPlatform::getLocalMac)},
        {"getAndroidId", "aid-3", "", text(&AndroidPlatform::getAndroidId)},
        {"getBattery", "37", "100", number(&AndroidPlatform::getBattery)},
        {"getBatteryCharge", "1", "0", number(&AndroidPlatform::getBatteryCharge)},
        {"checkIsRunningInEmulator", "1", "0", number(&AndroidPlatform::checkIsRunningInEmulator)},
        {"getSimInfo", "中国移动", "", text(&AndroidPlatform::getSimInfo)},
        {"getPhoneModel", "Pixel 7", "", text(&AndroidPlatform::getPhoneModel)},
    };
}

TEST_F(AndroidBridge, ClassIsFoundAndCallbacksAreBound) {
    EXPECT_TRUE(platform.IsAvailable());
}

TEST_F(AndroidBridge, GatedQueriesAnswerTheGateValueWithoutReachingJavaUntilAgreed) {
    // All Java answers are set before any query and differ from the gate values, so a query that
    // slipped past the gate would return, for example, 37 where 100 is expected.
    for (const Gated& q : GatedQueries())
        component.Answer(q.method, q.javaAnswer);
    struct Flag {
        std::optional<std::string> value;
        bool agreed;
    };
    // An absent flag and "0" mean not agreed. "yes" is included to show that agreement does not
    // depend on the exact text "1".
    const Flag flags[] = {{std::nullopt, false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Flag& flag : flags) {
        if (flag.value) {
            engine::Prefs::SetString("Login-AgreePermission", *flag.value);
        } else {
            engine::Prefs::DeleteKey("Login-AgreePermission");
        }
        const std::string label = flag.value.value_or("<absent>");
        for (const Gated& q : GatedQueries()) {
            EXPECT_EQ(q.call(platform), flag.agreed ? q.javaAnswer : q.gateValue)
                << q.method << " with flag " << label;
            // The value alone would not prove that Java was left alone, so the record is checked
            // too: nothing behind a closed gate, and exactly one call once agreed.
            EXPECT_EQ(component.TakeCalls(), flag.agreed ? std::string(q.method) + "()" : "")
                << q.method << " with flag " << label;
        }
    }
}

TEST_F(AndroidBridge, FlagIsReadAnewOnEveryCall) {
    component.Answer("getDeviceId", "dev-9");
    // No flag has been written yet, so the gate is closed although Java already has an answer
    // ready.
    EXPECT_EQ(platform.getDeviceId(), "");
    engine::Prefs::SetString("Login-AgreePermission",
                             "1");  // the user agrees while the application runs
    EXPECT_EQ(platform.getDeviceId(), "dev-9");
    engine::Prefs::SetString("Login-AgreePermission", "0");
    EXPECT_EQ(platform.getDeviceId(), "");
}

TEST_F(AndroidBridge, UngatedQueriesReachJavaBeforeAgreement) {
    // The flag is deliberately left unset throughout this test; a query that was moved behind the
    // gate would fail here.
    component.Answer("getChannel", "huawei");
    component.Answer("getVersionCode", "20240");
    component.Answer("getVersionName", "3.1.4");
    component.Answer("getEntrance", "PreDeploy");
    component.Answer("getPackageSha1", "AB:CD:EF");
    component.Answer("pasteByClipboard", "粘贴");
    component.Answer("isAvilible", "true");
    EXPECT_EQ(platform.getChannel(), "huawei");
    EXPECT_EQ(platform.getVersionCode(), 20240);
    EXPECT_EQ(platform.getVersionName(), "3.1.4");
    EXPECT_EQ(platform.getEntrance(), "PreDeploy");
    EXPECT_EQ(platform.getPackageSha1(), "AB:CD:EF");
    EXPECT_EQ(platform.pasteByClipboard(), "粘贴");
    EXPECT_TRUE(platform.isAvilible("com.tencent.mm"));
    EXPECT_EQ(component.TakeCalls(),
              "getChannel()\ngetVersionCode()\ngetVersionName()\ngetEntrance()\n"
              "getPackageSha1()\npasteByClipboard()\nisAvilible(com.tencent.mm)");
}

TEST_F(AndroidBridge, EveryCommandReachesItsJavaMethodWithItsArgumentsInOrder) {
    platform.setDefaultCallHostObjectName("UpgradeScene");
    platform.copy2Clipboard("copy me");
    platform.vibrate(250);
    platform.jumpApp("weixin://");
    // Arrives in Java as the two-argument wxLogin, while the platform's own wxLogin below calls
    // the overload without arguments. The expected list therefore holds wxLogin twice.
    platform.wechatLogin("a", "b");
    platform.wxLogin();
    platform.wechatPay("order-1", "6.00");
    platform.wechatShare("/data/shot.png", 1);
    platform.toast("正在加载中");
    platform.wxAppPay("{\"k\":1}");
    platform.jumpWeChatMiniProgram("gh_123", "pages/index");
    platform.aliAppPay("ali-cfg");
    platform.rewardVideoPlay("tag", "u1");
    platform.rewardVideoPlayV2("sdk", "pos", "tag", "u1");
    platform.installPackage("/data/temp.apk");
    platform.initOneKeyLogin();      // no call
    platform.getOneKeyLoginToken();  // no call
    platform.startRangers();
    platform.rangersSendRegister("wechat");
    platform.rangersSendPurchase(600);
    // Lets outcomes triggered by these commands finish before the record is read.
    component.AwaitCallbacks();
    // One text compares names, arguments and order at once. The two one-key login commands leave
    // no line between installPackage and startRangers.
    EXPECT_EQ(component.TakeCalls(),
              "setDefaultCallHostObjectName(UpgradeScene)\n"
              "copy2Clipboard(copy me)\n"
              "vibrate(250)\n"
              "jumpApp(weixin://)\n"
              "wxLogin(a,b)\n"
              "wxLogin()\n"
              "wechatPay(order-1,6.00)\n"
              "wechatShare(/data/shot.png,1)\n"
              "toast(正在加载中)\n"
              "wxAppPay({\"k\":1})\n"
              "jumpWeChatMiniProgram(gh_123,pages/index)\n"
              "aliAppPay(ali-cfg)\n"
              "rewardVideoPlay(tag,u1)\n"
              "rewardVideoPlayV2(sdk,pos,tag,u1)\n"
              "installPackage(/data/temp.apk)\n"
              "startRangers()\n"
              "rangersSendRegister(wechat)\n"
              "rangersSendPurchase(600)");
}

TEST_F(AndroidBridge, CompiledAnswersDoNotAskJava) {
    // The expected tag comes from the build through a macro, so the test follows whichever tag the
    // build was configured with.
    EXPECT_EQ(platform.getGameTag(), GAMEHOST_EXPECTED_GAME_TAG);
    EXPECT_FALSE(platform.getRatio().empty());
    EXPECT_EQ(component.TakeCalls(), "");
}

TEST_F(AndroidBridge, MiniProgramJumpIsLoggedBeforeTheCall) {
    // Host log output is off by default in these tests; TearDown switches it off again.
    host::_l::isPrint = true;
    engine::LogCapture log;
    platform.jumpWeChatMiniProgram("gh_9", "p/q");
    EXPECT_TRUE(log.Contains(
        "Android 跳转微信小程序 jumpWeChatMiniProgram 参数： \n<-> miniAppId:gh_9\n<-> path:p/q"));
    EXPECT_EQ(component.TakeCalls(), "jumpWeChatMiniProgram(gh_9,p/q)");
}

TEST_F(AndroidBridge, JavaFailureGivesAnEmptyResult) {
    // Without agreement getBattery would return its gate value of 100 and never reach the method
    // that throws.
    engine::Prefs::SetString("Login-AgreePermission", "1");
    component.Answer("getChannel", "!throw");
    component.Answer("getBattery", "!throw");
    component.Answer("toast", "!throw");
    engine::LogCapture log;
    EXPECT_EQ(platform.getChannel(), "");
    // A failed number query gives 0, which differs from the 100 of a closed gate.
    EXPECT_EQ(platform.getBattery(), 0);
    platform.toast("x");
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, "getChannel failed on purpose"));
    // A normal answer after the failures shows that no Java exception was left pending to spoil
    // later calls.
    component.Answer("getChannel", "again");
    EXPECT_EQ(platform.getChannel(), "again");
}

// A scene object's component with the start scene's two platform handlers: it records what
// arrives and whether it arrived on the main thread.
class PlatformReceiver : public engine::Component {
public:
    PlatformReceiver() {
        // Messages are matched by these texts, so they must equal the names the platform sends,
        // independently of the C++ method names.
        RegisterMessage("PlatformCallback", &PlatformReceiver::PlatformCallback);
        RegisterMessage("PlatformErrorMsg", &PlatformReceiver::PlatformErrorMsg);
    }
    void PlatformCallback(const std::string& msg) { Record("PlatformCallback:" + msg); }
    void PlatformErrorMsg(const std::string& msg) { Record("PlatformErrorMsg:" + msg); }

    std::vector<std::string> received;
    bool allOnMainThread = true;
    // Taken when the component is created, which the test does on the same thread that later steps
    // the application.
    std::thread::id mainThread = std::this_thread::get_id();

private:
    void Record(std::string entry) {
        // Once one message has arrived on another thread the flag stays false, whatever follows.
        allOnMainThread = allOnMainThread && std::this_thread::get_id() == mainThread;
        received.push_back(std::move(entry));
    }
};

// Outcomes come back from a Java thread and reach the named scene object only when the main
// thread dispatches them, in order, at the last name given.
TEST_F(AndroidBridge, CallbacksReachTheNamedSceneObjectOnTheMainThread) {
    // Both objects exist and can receive, so an outcome sent to the earlier name would show up in
    // upgrade and not just vanish.
    auto* upgrade = engine::GameObject::Create("UpgradeScene")->AddComponent<PlatformReceiver>();
    auto* login = engine::GameObject::Create("LoginScene")->AddComponent<PlatformReceiver>();
    host::PlatformUtil facade(std::make_unique<AndroidPlatform>());
    facade.setDefaultCallHostObjectName("UpgradeScene");
    facade.setDefaultCallHostObjectName("LoginScene");  // the last name wins
    facade.wechatLogin("wx-app", "https://link");
    // Waiting after each command fixes the order in which the two outcomes are queued; otherwise
    // the order expected below would depend on thread timing.
    component.AwaitCallbacks();
    // The empty order makes the Java side report a failure, which exercises the error handler
    // beside the normal one.
    facade.wechatPay("", "1.00");
    component.AwaitCallbacks();
    EXPECT_TRUE(login->received.empty());  // nothing before the next frame

    // A single step delivers everything queued so far, here both outcomes.
    app.Step(1);
    EXPECT_EQ(login->received, (std::vector<std::string>{"PlatformCallback:login:wx-app",
                                                         "PlatformErrorMsg:pay failed: no order"}));
    EXPECT_TRUE(login->allOnMainThread);
    EXPECT_TRUE(upgrade->received.empty());
    app.Step(1);
    // The second step must not deliver the same outcomes again, so the count stays at two.
    EXPECT_EQ(login->received.size(), 2u);
}

TEST_F(AndroidBridge, CallbackForAMissingObjectIsDroppedWithAWarning) {
    engine::LogCapture log;
    // Naming an object that does not exist is accepted here; the name is looked up only when the
    // outcome is delivered, so the warning appears during the step.
    platform.setDefaultCallHostObjectName("NoSuchObject");
    platform.wxLogin();
    component.AwaitCallbacks();
    app.Step(1);
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "NoSuchObject"));
}

TEST_F(AndroidBridge, FacadeAnswersGetRatioItself) {
    // The resolution is shared by the whole process and this fixture's TearDown does not restore
    // it, so the test does so itself. The checks in between are non-fatal, which lets the last
    // line run even when one fails.
    const int width = engine::Screen::width();
    const int height = engine::Screen::height();
    engine::Screen::SetResolution(1080, 2160);
    host::PlatformUtil facade(std::make_unique<AndroidPlatform>());
    EXPECT_EQ(facade.getRatio(), "1080*2160");
    // The implementation's own answer is different, so the text above cannot have come from it.
    EXPECT_NE(platform.getRatio(), "1080*2160");
    engine::Screen::SetResolution(width, height);
}

#if defined(GAMEHOST_PLATFORM_ANDROID)
TEST_F(AndroidBridge, AndroidBuildSelectsTheAndroidPlatform) {
    host::_l::isPrint = true;
    engine::LogCapture log;
    // Drops an instance left from earlier, so that the next Instance call has to choose its
    // platform while the log is being captured.
    host::PlatformUtil::Dispose();
    component.Answer("getChannel", "xiaomi");
    EXPECT_EQ(host::PlatformUtil::Instance().getChannel(), "xiaomi");
    EXPECT_TRUE(log.Contains("Platform:Android"));
    // Keeps the instance created here from being reused by a later test.
    host::PlatformUtil::Dispose();
}
#endif

}  // namespace
