/*
 * Exercises the upgrade screen: the layer with the gliding bar, the dialog layer with its buttons
 * and countdowns, and the terminal presenter that prints progress and dialogs as text. The fixture
 * builds both layers on a fresh App and installs a recording presenter, so a test can compare the
 * widgets with what was reported. Time passes only through Step, at 0.1 s a frame, so 20 frames
 * are 2 s. Tests set up a layer, step frames and then compare, since the bar, the countdowns and
 * the finishing callback advance in those frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneData.h"
#include "engine/ui/UiComponents.h"
#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"
#include "host/upgrade/UpgradePresenter.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::UpgradeDialogLayer;
using host::UpgradeLayer;

class Runner final : public engine::Component {};

// Records what the layers report.
class RecordingPresenter : public host::UpgradePresenter {
public:
    void Progress(const std::string&, const std::string& msg, float fill) override {
        lastMsg = msg;
        lastFill = fill;
    }
    void Dialog(const std::string& text, const std::vector<host::PresentedButton>& b) override {
        dialogText = text;
        buttons = b;
        ++dialogs;
    }
    void DialogClosed() override { ++closed; }
    std::string lastMsg, dialogText;
    float lastFill = -1;
    std::vector<host::PresentedButton> buttons;
    int dialogs = 0, closed = 0;
};

// A fresh App (virtual clock, frames of 0.1 s), folders, preferences and a scene runner for
// GameMgr's routines; both layers built in code.
class UpgradeScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir_, {"HostClient/Assets", "packaged", "writable"});
        // Opened pages are only recorded. The record is shared by the process, so the line below
        // empties it for this test.
        engine::PlatformInfo::SetOpenURLRecordOnly(true);
        engine::PlatformInfo::ClearOpenedURLs();
        host::GamesCfgUtil::Dispose();
        testing_support::HostSandbox::FreshGameMgr([] { return std::string("test"); });
        ASSERT_TRUE(engine::Prefs::Open(dir_.str() + "prefs.db"));
        auto* runner = engine::GameObject::Create("Runner")->AddComponent<Runner>();
        host::GameMgr::Instance().SceneRunner = runner;
        presenter_ = std::make_shared<RecordingPresenter>();
        // Installed before the layers are built, so that their first frame already reports to the
        // recorder.
        host::UpgradePresenter::Set(presenter_);
        // The second argument is the debug code, the same digits that the tap test enters.
        layer_ = UpgradeLayer::Build(nullptr, "0110");
        dialog_ = UpgradeDialogLayer::Build(nullptr);
        Step(1);  // the layers' first frame
    }
    void TearDown() override {
        // Let the background routine finish its (failing) bundle loads before the App goes.
        for (int i = 0; i < 200 && layer_ != nullptr &&
                        engine::RoutineScheduler::Count(layer_->GetInstanceID()) > 0;
             ++i) {
            Step(1);
            // Step moves only the virtual clock, so a real pause gives the loads time to end. If
            // all 200 rounds are needed, the pauses add up to at least 0.4 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The presenter is a setting of the whole process, so this test's recorder is taken out
        // before the next test.
        host::UpgradePresenter::Set(nullptr);
        testing_support::HostSandbox::Leave();
    }
    void Step(int frames) { app_.Step(frames, 0.1f); }

    testing_support::TempDir dir_;
    engine::LogCapture capture_;
    engine::App app_;
    std::shared_ptr<RecordingPresenter> presenter_;
    // Both layers are components of scene objects; the fixture only points at them and does not
    // delete them.
    UpgradeLayer* layer_ = nullptr;
    UpgradeDialogLayer* dialog_ = nullptr;
};

TEST_F(UpgradeScreenTest, BarFillsAtItsSpeedAndCallsLoadFinishedOnce) {
    // The bar gains a tenth of `rate` per second, so `frames` is 100 / rate. Rate 5 adds 0.05 a
    // frame and is full after 20 frames, while rate 0.2 adds 0.002 and needs 500.
    struct Case {
        float rate;
        int frames;
    };
    for (const Case c : {Case{5, 20}, Case{0.2f, 500}, Case{1, 100}}) {
        SCOPED_TRACE(c.rate);
        // The reset also puts the rate back to 1, so the row's rate has to be set after it.
        layer_->ResetProgress();
        // The flag turns true when the bar is full, so it is cleared before the next rate runs on
        // the same layer.
        layer_->isCallFinish = false;
        int finished = 0;
        layer_->LoadFinished = [&] { ++finished; };
        layer_->rate = c.rate;
        layer_->GatewayFinished = true;
        layer_->NoticeFinished = true;
        layer_->ChangeProgress("正在加载场景", 100);
        // One frame short of full: at rate 5 the bar stands at about 0.95 after 19 frames.
        Step(c.frames - 1);
        EXPECT_LT(layer_->fill(), 1.0f);
        Step(1);
        // An exact comparison: the bar must land on its target, not on a sum of small steps that
        // comes out slightly off.
        EXPECT_EQ(layer_->fill(), 1.0f);
        EXPECT_EQ(layer_->proBar->fillAmount(), 1.0f);
        EXPECT_TRUE(layer_->isCallFinish);
        EXPECT_EQ(finished, 0);  // two frame ends later
        Step(2);
        EXPECT_EQ(finished, 1);
        // Ten more frames with a full bar and both flags set must not call it again.
        Step(10);
        EXPECT_EQ(finished, 1);
    }
}

TEST_F(UpgradeScreenTest, LoadFinishedWaitsForBothFlags) {
    int finished = 0;
    layer_->LoadFinished = [&] { ++finished; };
    layer_->rate = 5;
    layer_->ChangeProgress("x", 100);
    layer_->GatewayFinished = true;
    // At rate 5 the bar is full after 20 frames. The other 20 pass with NoticeFinished still
    // false, and the callback has to hold back all that time.
    Step(40);
    EXPECT_EQ(layer_->fill(), 1.0f);
    EXPECT_EQ(finished, 0);
    layer_->NoticeFinished = true;
    // Enough for the layer to see the flag and for the two frame ends that the callback waits for.
    Step(3);
    EXPECT_EQ(finished, 1);
}

TEST_F(UpgradeScreenTest, TargetNeverFallsAndEmptyMessageKeepsText) {
    layer_->ChangeProgress("网络连接成功，正在加载场景", 100);
    layer_->ChangeProgress("", 95);
    EXPECT_EQ(layer_->txtMsg->text(), "网络连接成功，正在加载场景");
    // currentVal is the target as a fraction: 100 gives 1.0, and the later 95 does not pull it
    // down to 0.95. The lower call is still logged.
    EXPECT_FLOAT_EQ(layer_->currentVal, 1.0f);
    EXPECT_TRUE(capture_.Contains("ChangeProgress:, progress:95"));
    EXPECT_EQ(presenter_->lastMsg, "网络连接成功，正在加载场景");
    layer_->ResetProgress();
    EXPECT_EQ(layer_->currentVal, 0);
    EXPECT_EQ(layer_->fill(), 0);
    EXPECT_EQ(layer_->rate, 1);
}

TEST_F(UpgradeScreenTest, DownloadProgressShowsBytesAndStopsGliding) {
    layer_->ChangeProgress("", 50);
    // The arguments are the bytes done, the total, the fill of the bar and the speed as text. The
    // fill is set at once and does not glide.
    layer_->updateUi(1024, 4096, 0.25f, "12KB");
    const std::string first = layer_->txtMsg->text();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(first.rfind("下载资源中，", 0), 0u) << first;
    EXPECT_NE(first.find(" - 12KB/S"), std::string::npos) << first;
    EXPECT_FALSE(layer_->useUpdatePro);
    EXPECT_FLOAT_EQ(layer_->fill(), 0.25f);
    // Gliding towards the target of 50 at rate 1 would add 0.1 in these ten frames.
    Step(10);
    EXPECT_FLOAT_EQ(layer_->fill(), 0.25f);  // no gliding any more
    layer_->updateUi(2048, 4096, 0, "");
    EXPECT_NE(layer_->txtMsg->text().find(" - 12KB/S"), std::string::npos);  // remembered
    EXPECT_FLOAT_EQ(layer_->fill(), 0.25f);                                  // 0 leaves the bar
}

TEST_F(UpgradeScreenTest, DebugCodeNeedsTapsWithinThreeSeconds) {
    struct Case {
        const char* what;
        std::vector<int> digits;
        int pauseBefore;  // index of the tap preceded by a long pause, -1 for none
        float pauseSeconds;
        bool accepted;
    };
    const Case cases[] = {
        {"quick taps", {0, 1, 1, 0}, -1, 0, true},
        {"2.5 s pause", {0, 1, 1, 0}, 2, 2.5f, true},
        {"4 s pause", {0, 1, 1, 0}, 2, 4.0f, false},
        {"wrong code", {1, 1, 1, 0}, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture_.Clear();
        layer_->enterStr.clear();
        for (std::size_t i = 0; i < c.digits.size(); ++i) {
            // A frame is 0.1 s, so seconds times 10 gives frames: 25 for the 2.5 s row and 40 for
            // the 4 s row. With the one frame after the previous tap, the gaps are 2.6 s and 4.1
            // s, on either side of the 3 s limit.
            if (static_cast<int>(i) == c.pauseBefore) Step(static_cast<int>(c.pauseSeconds * 10));
            (c.digits[i] == 0 ? layer_->BtnDebug0 : layer_->BtnDebug1)->Press();
            Step(1);
        }
        EXPECT_EQ(capture_.Contains("ShowScreenLog"), c.accepted);
        // 4 s without a tap runs past the limit, so digits left over from a refused entry are
        // thrown away before the checks below.
        Step(40);
        if (!c.accepted) {
            EXPECT_TRUE(capture_.Contains("Password Error"));
            EXPECT_TRUE(capture_.Contains("Rset Enter String"));
            EXPECT_TRUE(layer_->enterStr.empty());
        }
        // Neither the code nor the tapped digits reach the log.
        EXPECT_FALSE(capture_.Contains("0110"));
    }
}

TEST_F(UpgradeScreenTest, ServiceButtonOpensPageForMemberOrDevice) {
    ASSERT_TRUE(engine::Prefs::SetString("memberId", "m 42&x"));
    layer_->BtnService->Press();
    // Without a member id the device's identity is used. Its value depends on the machine, so the
    // second address is checked only for placeholders left in it.
    engine::Prefs::DeleteKey("memberId");
    layer_->BtnService->Press();
    const auto urls = engine::PlatformInfo::OpenedURLs();
    ASSERT_EQ(urls.size(), 2u);
    // The id goes into both the path and the query, escaped each time: the space becomes %20 and &
    // becomes %26. A bare & would end the query value early.
    EXPECT_EQ(urls[0], "http://127.0.0.1:36699/service/m%2042%26x?gameid=m%2042%26x");
    EXPECT_EQ(urls[1].find("{name}"), std::string::npos);
    EXPECT_EQ(urls[1].find("{gameid}"), std::string::npos);
}

TEST_F(UpgradeScreenTest, FirstRunNoticeIsHiddenAndConfirmedByCountdown) {
    // Only the stored "0" marks a later run. With any other text, here the empty one, the notice
    // stays hidden, but its countdown still runs and confirms it.
    struct Case {
        const char* isFirstRun;
        bool visible;
    };
    for (const Case c : {Case{"", false}, Case{"0", true}}) {
        SCOPED_TRACE(c.isFirstRun);
        engine::Prefs::SetString("IsFirstRun", c.isFirstRun);
        int confirmed = 0;
        dialog_->ShowNotice("今日维护公告", [&] { ++confirmed; });
        dialog_->BtnCountdown(3);
        EXPECT_EQ(dialog_->visible(), c.visible);
        EXPECT_EQ(dialog_->TxtBtnNoticeSure->text(), "确定(3)");
        // 2 s of the 3 s countdown have passed, so the label shows one second left and nothing is
        // confirmed yet.
        Step(20);
        EXPECT_EQ(dialog_->TxtBtnNoticeSure->text(), "确定(1)");
        EXPECT_EQ(confirmed, 0);
        // 31 frames in all make 3.1 s, just past the end of the countdown.
        Step(11);
        EXPECT_EQ(confirmed, 1);
        EXPECT_FALSE(dialog_->visible());
        EXPECT_TRUE(capture_.Contains("CountDown OnBtnClick "));
    }
    EXPECT_EQ(presenter_->dialogText, "今日维护公告");
}

TEST_F(UpgradeScreenTest, ButtonPressedTwiceRunsActionOnce) {
    int runs = 0;
    dialog_->ShowPop("网络连接失败或连接超时，请重试。", [&] { ++runs; });
    EXPECT_TRUE(capture_.Contains("ShowPop:网络连接失败或连接超时，请重试。"));
    ASSERT_TRUE(dialog_->visible());
    ASSERT_EQ(presenter_->buttons.size(), 2u);
    // A button is reported by the path of its object from the root, so the same text can be used
    // to look the object up.
    EXPECT_EQ(presenter_->buttons[0].path, "UpgradeDialogLayer/nodePop/BtnPopSure");
    // Found the way the input file's "button PATH" event finds it.
    auto* sure = engine::GameObject::Find(presenter_->buttons[0].path);
    ASSERT_NE(sure, nullptr);
    sure->GetComponent<engine::Button>()->Press();
    // The first press ran the action and closed the dialog. The direct click and the countdown,
    // which ends after 1 s of the 1.5 s stepped, must both find nothing left to run.
    dialog_->OnBtnClick();
    dialog_->BtnPopCountdown(1);
    Step(15);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialog_->visible());
    EXPECT_EQ(presenter_->closed, 1);
}

TEST_F(UpgradeScreenTest, DownloadDialogsLabelsPositionsAndStayOpen) {
    int runs = 0;
    dialog_->ShowDownload("发现新版本", [&] { ++runs; });
    EXPECT_EQ(dialog_->TxtBtnNoticeSure->text(), "下 载");
    EXPECT_FALSE(dialog_->BtnNoticeOpen->gameObject()->activeSelf());
    // Without an address there is a single button. It may be pressed again, so the dialog stays
    // open and the button stays enabled.
    dialog_->BtnNoticeSure->Press();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialog_->visible());
    EXPECT_TRUE(dialog_->BtnNoticeSure->interactable());

    dialog_->ShowDownload("发现新版本", "http://127.0.0.1/app.apk", [&] { ++runs; });
    EXPECT_EQ(dialog_->TxtBtnNoticeSure->text(), "直接下载");
    // With an address the main button moves aside to make room for the second one.
    auto* mainRect = dialog_->BtnNoticeSure->gameObject()->EnsureRectTransform();
    EXPECT_EQ(mainRect->anchoredPosition().x, -140);
    EXPECT_EQ(mainRect->anchoredPosition().y, -280);
    EXPECT_TRUE(dialog_->BtnNoticeOpen->gameObject()->activeSelf());
    ASSERT_EQ(presenter_->buttons.size(), 2u);
    EXPECT_EQ(presenter_->buttons[0].label, "直接下载");
    dialog_->BtnNoticeOpen->Press();
    EXPECT_EQ(engine::PlatformInfo::OpenedURLs().back(), "http://127.0.0.1/app.apk");
    dialog_->BtnNoticeSure->Press();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(dialog_->visible());
    // In this form the download button works once: it is disabled after the press, though the
    // dialog stays.
    EXPECT_FALSE(dialog_->BtnNoticeSure->interactable());
}

TEST_F(UpgradeScreenTest, CancelQuitsThroughExitHook) {
    int exits = 0;
    UpgradeDialogLayer::SetExitAppHook([&] { ++exits; });
    dialog_->ShowConfirm("确认退出？", [] {});
    EXPECT_FALSE(capture_.Contains("ShowPop:"));
    dialog_->BtnPopCancel->Press();
    // The hook holds a reference to the local `exits` and lives beyond this test, so it is removed
    // before the counter goes out of scope.
    UpgradeDialogLayer::SetExitAppHook({});
    EXPECT_EQ(exits, 1);
}

// The dialog layer as scene data declares it: hidden at first, so that it gets no Awake until
// its first dialog; its buttons still work once shown.
TEST_F(UpgradeScreenTest, DialogLayerFromSceneDataWorksWhileHiddenAtStart) {
    // The scene data names its component types as text, so the types must be registered before the
    // template is instantiated.
    engine::RegisterUiComponents();
    UpgradeDialogLayer::Register();
    auto button = [](const char* name) {
        return nlohmann::json{{"name", name},
                              {"components", {{{"type", "Image"}}, {{"type", "Button"}}}}};
    };
    // Each "ref" names the "id" of an object elsewhere in the document, and "component" picks the
    // component on it. The data declares no click handlers; wiring the buttons is up to the layer.
    nlohmann::json doc = {
        {"objects",
         {{{"name", "Dialogs"},
           {"active", false},
           {"components",
            {{{"type", "UpgradeDialogLayer"},
              {"fields",
               {{"nodePop", {{"ref", "pop"}}},
                {"TxtPop", {{"ref", "pop"}, {"component", "Text"}}},
                {"BtnPopSure", {{"ref", "sure"}, {"component", "Button"}}},
                {"BtnPopCancel", {{"ref", "cancel"}, {"component", "Button"}}}}}}}},
           {"children",
            {{{"name", "Pop"},
              {"id", "pop"},
              {"components", {{{"type", "Text"}}}},
              {"children", {button("Sure"), button("Cancel")}}}}}}}}};
    // The lambda sets no ids, so both are added here, before the document goes into the asset. The
    // indexes lead from Dialogs to Pop and then to Sure or Cancel.
    doc["objects"][0]["children"][0]["children"][0]["id"] = "sure";
    doc["objects"][0]["children"][0]["children"][1]["id"] = "cancel";
    auto asset = std::make_shared<engine::TemplateAsset>("Dialogs", doc);
    auto* root = engine::SceneData::Instantiate(asset);
    ASSERT_NE(root, nullptr);
    auto* layer = root->GetComponent<UpgradeDialogLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->visible());
    int runs = 0;
    layer->ShowPop("网络连接失败或连接超时，请重试。", [&] { ++runs; });
    ASSERT_TRUE(layer->visible());
    EXPECT_EQ(layer->TxtPop->text(), "网络连接失败或连接超时，请重试。");
    ASSERT_TRUE(layer->BtnPopSure->Press());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(layer->visible());
}

TEST(TerminalPresenter, OneLinePerChangeOrInPlace) {
    for (bool inPlace : {false, true}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            host::TerminalPresenter presenter(out, inPlace);
            presenter.Progress("upgrade", "a", 0.5f);
            presenter.Progress("upgrade", "a", 0.501f);  // same percent: nothing new
            presenter.Progress("upgrade", "b", 1.0f);
            presenter.Dialog("ok?", {{"确定", "D/BtnOk"}});
        }
        std::rewind(out);
        std::string text;
        char buffer[512];
        // fread returns 0 at the end of the stream, which ends the loop; a shorter last block is
        // still appended in full.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out))
            text.append(buffer, n);
        std::fclose(out);
        const std::string a = host::TerminalPresenter::FormatProgress("upgrade", "a", 0.5f);
        const std::string b = host::TerminalPresenter::FormatProgress("upgrade", "b", 1.0f);
        // The bar has 20 places, so 50% fills 10 of them.
        EXPECT_EQ(a, "[upgrade] a [##########----------] 50%");
        const std::string dialog = "[dialog] ok?\n[dialog]   [确定] (button D/BtnOk)\n";
        if (inPlace) {
            // "\r" goes back to the start of the line and "\x1b[K" erases what a longer earlier
            // text left behind it. The dialog first needs a line feed, because the progress line
            // is still open.
            EXPECT_EQ(text, "\r" + a + "\x1b[K\r" + b + "\x1b[K\n" + dialog);
        } else {
            EXPECT_EQ(text, a + "\n" + b + "\n" + dialog);
        }
    }
}

}  // namespace
