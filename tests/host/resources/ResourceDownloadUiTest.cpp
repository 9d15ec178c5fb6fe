/*
 * Checks the download screen through its static calls: showing, hiding, progress updates, errors
 * with a retry button, and the hooks that the download manager calls. The fixture swaps the
 * template loader, the application restart and the presentation for lambdas that count calls and
 * keep the last reported values, so a test can compare the widgets with what was reported. Show
 * makes the screen, but it starts in a later frame, so the tests step the virtual clock before
 * they read Instance(). The screen's state is static, so SetUp and TearDown both reset it around
 * each test.
 */
#include "host/resources/ResourceDownloadUi.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/app/App.h"
#include "engine/asset/Asset.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UiComponents.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::ResourceDownloadUi;

// The template the sample content ships in "upgrade/downloadlayer_pfb.ab".
std::shared_ptr<const engine::TemplateAsset> SampleTemplate(const std::string& name) {
    // A file that cannot be opened leaves the text empty, and json::parse then throws, so a wrong
    // path does not pass as an empty template.
    std::ifstream in(DOWNLOAD_LAYER_PREFAB);
    std::stringstream text;
    text << in.rdbuf();
    return std::make_shared<engine::TemplateAsset>(name, nlohmann::json::parse(text.str()));
}

// A fresh App on the virtual clock (frames of 0.1 s), a "Canvas" and the sample template.
class ResourceDownloadUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir_, {"packaged", "writable"});
        engine::RegisterUiComponents();
        ResourceDownloadUi::Register();
        // Both statics outlive a test; a pointer left from an earlier one would refer to a screen
        // of an App that is gone.
        ResourceDownloadUi::isShow = false;
        ResourceDownloadUi::s_instance = nullptr;
        ResourceDownloadUi::Hooks hooks;
        hooks.loadPrefab = [this](const std::string& name) {
            // Counted before the template is withheld, so loads_ is the number of attempts, not of
            // successes.
            ++loads_;
            return templateMissing_ ? nullptr : SampleTemplate(name);
        };
        hooks.restartApp = [this] { ++restarts_; };
        ResourceDownloadUi::SetHooks(std::move(hooks));
        ResourceDownloadUi::Presentation presentation;
        // Only the last report is kept, so a check after several updates sees the newest one.
        presentation.progress = [this](const std::string& msg, float fill) {
            shownMsg_ = msg;
            shownFill_ = fill;
        };
        presentation.error = [this](const std::string& msg, const engine::GameObject* button) {
            errorMsg_ = msg;
            button_ = button;
        };
        ResourceDownloadUi::SetPresentation(std::move(presentation));
        // The name matters: Show looks for a Canvas in the scene, and the retry button is found by
        // a path that starts with it.
        canvas_ = engine::GameObject::CreateUi("Canvas");
    }
    void TearDown() override {
        // The hooks and the presentation capture this fixture, so they must be dropped before it
        // is destroyed.
        ResourceDownloadUi::SetHooks({});
        ResourceDownloadUi::SetPresentation({});
        ResourceDownloadUi::s_instance = nullptr;
        testing_support::HostSandbox::Leave();
    }
    void Step(int frames) { app_.Step(frames, 0.1f); }
    // Nothing else is put under the canvas, so its child count is the number of screens.
    int ScreenCount() const { return canvas_->transform()->childCount(); }

    // Members are destroyed in reverse order, so the App goes before the log capture and the
    // directory.
    testing_support::TempDir dir_;
    engine::LogCapture capture_;
    engine::App app_;
    engine::GameObject* canvas_ = nullptr;
    int loads_ = 0, restarts_ = 0;
    bool templateMissing_ = false;
    std::string shownMsg_, errorMsg_;
    const engine::GameObject* button_ = nullptr;
    // Starts at a fill that no case expects, so a report that never came cannot pass.
    float shownFill_ = -1;
};

TEST_F(ResourceDownloadUiTest, ShowsCountSpeedAndFill) {
    ResourceDownloadUi::Show();
    EXPECT_TRUE(capture_.Contains("ResourceDownloadUi Show:True"));
    EXPECT_TRUE(capture_.Contains("ResourceDownloadUi create prefab"));
    // The creation is logged inside Show itself; the start message needs this frame.
    Step(1);
    auto* screen = ResourceDownloadUi::Instance();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(capture_.Contains("ResourceDownloadUi Start."));
    EXPECT_EQ(screen->gameObject()->name(), "ResourceDownloadUi");
    EXPECT_EQ(screen->gameObject()->transform()->parent(), canvas_->transform());
    EXPECT_FALSE(screen->isTry);
    EXPECT_FALSE(screen->errorNode->activeSelf());

    struct Case {
        int index, count;
        float pro;
        std::string speed, line;
        float fill;
    };
    // The cases share one screen and depend on their order: the third expects 0.7 because the
    // second left the bar there. An empty speed drops the "/S" as well but keeps the line break.
    const Case cases[] = {
        {3, 10, 0.5f, "512.00K", "3/10\r\n512.00K/S", 0.5f},
        {4, 10, 0.7f, "", "4/10\r\n", 0.7f},
        {5, 10, 0.0f, "1.00M", "5/10\r\n1.00M/S", 0.7f},  // 0 and below leave the bar
        {6, 10, -1.0f, "", "6/10\r\n", 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ResourceDownloadUi::Update(c.index, c.count, c.pro, c.speed);
        EXPECT_EQ(screen->txtMsg->text(), c.line);
        EXPECT_FLOAT_EQ(screen->proBar->fillAmount(), c.fill);
        EXPECT_EQ(shownMsg_, c.line);
        // The report carries the fill the bar ends up with, not the argument: passing -1 reports
        // 0.7.
        EXPECT_FLOAT_EQ(shownFill_, c.fill);
    }
}

TEST_F(ResourceDownloadUiTest, ShowAndHideKeepOneScreen) {
    // Show and Hide in one frame: the screen is made and hides itself when it starts.
    ResourceDownloadUi::Show();
    ResourceDownloadUi::Hide();
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Warning, "ResourceDownloadUi Hide Wait"));
    Step(1);
    auto* screen = ResourceDownloadUi::Instance();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(capture_.Contains("ResourceDownloadUi Start ==> Hide"));
    EXPECT_FALSE(screen->gameObject()->activeSelf());

    // Show after Hide activates the same screen; Show again on an active one only logs.
    ResourceDownloadUi::Show();
    // Checked without a step, so the activation has to happen within the call.
    EXPECT_TRUE(screen->gameObject()->activeSelf());
    Step(1);
    ResourceDownloadUi::Show();
    EXPECT_TRUE(capture_.Contains("Download Ui 已显示"));
    ResourceDownloadUi::Hide();
    EXPECT_TRUE(capture_.Contains("ResourceDownloadUi Hide:False"));
    EXPECT_FALSE(screen->gameObject()->activeSelf());
    ResourceDownloadUi::Show();
    Step(1);
    EXPECT_EQ(ResourceDownloadUi::Instance(), screen);
    EXPECT_EQ(ScreenCount(), 1);
    // One load over all these Shows proves that the screen was reused and not built again.
    EXPECT_EQ(loads_, 1);

    // Two Shows before the first frame also make one screen.
    screen->gameObject()->transform()->SetParent(nullptr, false);
    engine::Object::DestroyImmediate(screen->gameObject());
    ResourceDownloadUi::Show();
    ResourceDownloadUi::Show();
    Step(1);
    EXPECT_EQ(ScreenCount(), 1);
}

TEST_F(ResourceDownloadUiTest, ErrorWaitsForTheScreenAndRetryRestarts) {
    // An error before the screen exists waits for it.
    ResourceDownloadUi::DownloadError("资源[a]下载异常");
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Warning,
                                  "ResourceDownloadUi DownloadError msg:资源[a]下载异常"));
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Warning, "ResourceDownloadUi DownloadError Wait"));
    // Frames pass with no screen, so the error has to survive several waits before Show gives it
    // one.
    Step(2);
    ResourceDownloadUi::Show();
    Step(3);
    auto* screen = ResourceDownloadUi::Instance();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->errorNode->activeSelf());
    EXPECT_EQ(screen->txtErrorMsg->text(), "资源[a]下载异常");
    EXPECT_EQ(errorMsg_, "资源[a]下载异常");

    // The reported button, found by its path as an input file names it, restarts the
    // application.
    auto* button = engine::GameObject::Find("Canvas/ResourceDownloadUi/errorNode/btnTry");
    ASSERT_NE(button, nullptr);
    // The presentation got the very object that the path leads to, so input by path reaches the
    // reported button.
    EXPECT_EQ(button_, button);
    // Invoked directly, so the restart is counted within the call and needs no frame.
    button->GetComponent<engine::Button>()->onClick().Invoke();
    EXPECT_EQ(restarts_, 1);
}

TEST_F(ResourceDownloadUiTest, AnErrorWithNoScreenGivesUpWithAWarning) {
    ResourceDownloadUi::DownloadError("lost");
    // Each 0.05 s wait takes at least one frame of 0.1 s: 100 waits need 100 frames.
    Step(99);
    EXPECT_FALSE(capture_.Contains("gave up"));
    // This makes 104 frames, a few past the 100 needed, so the check does not hang on the exact
    // frame.
    Step(5);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Warning, "gave up, no screen:lost"));
}

TEST_F(ResourceDownloadUiTest, AGoneScreenOrTemplateOrCanvasLeavesNoScreen) {
    ResourceDownloadUi::Show();
    Step(1);
    ASSERT_NE(ResourceDownloadUi::Instance(), nullptr);
    // The scene goes: the screen reads as none, and calls are harmless.
    engine::Object::DestroyImmediate(canvas_);
    EXPECT_EQ(ResourceDownloadUi::Instance(), nullptr);
    ResourceDownloadUi::Update(1, 2, 0.5f, "1K");
    ResourceDownloadUi::DownloadError("x");
    ResourceDownloadUi::Show();
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "the scene has no Canvas"));
    Step(1);
    EXPECT_EQ(ResourceDownloadUi::Instance(), nullptr);

    // A new scene gets a new screen; a missing template gives none.
    canvas_ = engine::GameObject::CreateUi("Canvas");
    templateMissing_ = true;
    ResourceDownloadUi::Show();
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "cannot load"));
    EXPECT_EQ(ScreenCount(), 0);
    templateMissing_ = false;
    // The failed attempt must leave nothing behind that would make this Show believe a screen is
    // on its way.
    ResourceDownloadUi::Show();
    Step(1);
    ASSERT_NE(ResourceDownloadUi::Instance(), nullptr);
    EXPECT_EQ(ScreenCount(), 1);
}

TEST_F(ResourceDownloadUiTest, TheDownloadManagerCallsTheScreen) {
    ResourceDownloadUi::InstallHooks();
    // This is a copy, so it has to be taken after InstallHooks has put the screen's calls in
    // place.
    const auto hooks = host::ResourceDownloadMgr::GetHooks();
    hooks.showUi();
    Step(1);
    ASSERT_NE(ResourceDownloadUi::Instance(), nullptr);
    hooks.updateUi(1, 2, 0.25f, "2.00K");
    EXPECT_EQ(shownMsg_, "1/2\r\n2.00K/S");
    hooks.uiError("bad");
    EXPECT_EQ(errorMsg_, "bad");
    hooks.hideUi();
    EXPECT_FALSE(ResourceDownloadUi::Instance()->gameObject()->activeSelf());
    // TearDown does not reset the manager's hooks, so this test removes them itself to keep them
    // out of later tests.
    host::ResourceDownloadMgr::SetHooks({});
}

}  // namespace
