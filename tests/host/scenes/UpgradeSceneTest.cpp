/*
 * Runs the upgrade scene against a fake file verification that ends with a chosen status, and
 * checks the reaction: retry, fatal dialog, restart or moving on to the version check. Start must
 * install the fake before it loads the scene, since the scene begins verifying once it runs. Each
 * verification adds to waits_ and times_, which show how often and when it was attempted, and
 * PopText gives the text of the dialog the player would see.
 */
#include "host/scenes/UpgradeScene.h"

#include <filesystem>
#include <string>
#include <vector>

#include "ScenesFixture.h"
#include "engine/app/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "host/core/GameMgr.h"
#include "host/upgrade/UpgradeDialogLayer.h"

namespace scenes_test {
namespace {

using host::UpgradeScene;

class UpgradeSceneTest : public ScenesTest {
protected:
    // The upgrade scene with a verification that always ends with `status`; each run records
    // the wait it was given and the game time at which it ran.
    UpgradeScene* Start(int status) {
        // The source is static and outlives a scene, so a restarted upgrade scene uses it too. It
        // captures this fixture, and the base TearDown replaces it with an empty one before the
        // fixture goes away.
        UpgradeScene::SetReleaseSource(
            [this, status](host::PackageRelease&, std::function<void(std::string)>,
                           std::function<void(int)> finish, float wait) -> engine::Routine {
                return Run(std::move(finish), wait, status);
            });
        Scene("UpgradeScene", "UpgradeScene", R"([{"type": "UpgradeScene"}])");
        EXPECT_TRUE(engine::SceneManager::LoadScene("UpgradeScene"));
        app_.Step(1);
        auto* object = engine::GameObject::Find("UpgradeScene");
        return object ? object->GetComponent<UpgradeScene>() : nullptr;
    }
    // The parameters are taken by value so that they live in the coroutine across the wait, after
    // the calling lambda has returned.
    engine::Routine Run(std::function<void(int)> finish, float wait, int status) {
        waits_.push_back(wait);
        if (wait > 0) co_await engine::WaitForSeconds(wait);
        times_.push_back(engine::Time::time());
        finish(status);
    }
    std::string PopText(UpgradeScene& scene) {
        host::UpgradeDialogLayer* dialog = scene.dialogLayer.get();
        // A missing dialog, a hidden one and one without a text all give an empty string, so ""
        // means that no message is showing.
        if (dialog == nullptr || !dialog->visible() || !dialog->TxtPop) return {};
        return dialog->TxtPop->text();
    }

    // The requested wait is noted before the wait begins and the time after it ends, so a run
    // still waiting has an entry here but none in times_.
    std::vector<float> waits_;
    std::vector<float> times_;
};

TEST_F(UpgradeSceneTest, FailedFileCheckIsRetriedTwiceThenTheFatalDialogWipesTheState) {
    dir_.Write("writable/stale.dat", "x");
    UpgradeScene* scene = Start(5);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(host::GameMgr::Instance().SceneRunner.get(), scene);
    // The first run starts at once and the two retries wait 1 s each, so 60 frames of 0.05 s leave
    // room for a fourth run if there were one.
    app_.Step(60, 0.05f);  // three seconds
    EXPECT_EQ(waits_, (std::vector<float>{0.0f, 1.0f, 1.0f}));
    ASSERT_EQ(times_.size(), 3u);
    // The tolerance is slightly more than one frame of 0.05 s, because a wait can end only on a
    // frame.
    EXPECT_NEAR(times_[2] - times_[1], 1.0f, 0.06f);
    EXPECT_EQ(scene->packageRelease->ReleaseScriptCount, 2);
    EXPECT_EQ(PopText(*scene), "启动游戏异常0x5,请退出游戏后重试");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "writable/stale.dat"));
}

TEST_F(UpgradeSceneTest, FatalDialogButtonRestartsThroughTheReloadingScene) {
    Scene("ReloadingScene", "ReloadingScene", R"([{"type": "ReloadingScene"}])");
    UpgradeScene* scene = Start(100);
    ASSERT_NE(scene, nullptr);
    app_.Step(2);
    ASSERT_NE(PopText(*scene), "");
    log_.Clear();
    scene->dialogLayer->OnBtnClick();
    app_.Step(10);
    EXPECT_NE(LinesWith("RestartApp"), "");
    EXPECT_NE(LinesWith("ReloadingScene: loading UpgradeScene"), "");
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "UpgradeScene");
    // Status 100 is not retried, so one run belongs to the first scene and the second to the scene
    // loaded by the restart.
    EXPECT_EQ(waits_.size(), 2u);  // the new upgrade scene verified again
}

TEST_F(UpgradeSceneTest, FailedCrcGoesToTheFatalDialogAtOnce) {
    UpgradeScene* scene = Start(100);
    ASSERT_NE(scene, nullptr);
    // These are the same three seconds in which status 5 is tried three times; here the count
    // stays at one.
    app_.Step(60, 0.05f);
    EXPECT_EQ(waits_.size(), 1u);
    EXPECT_EQ(PopText(*scene), "游戏文件校验失败,请退出游戏后重试");
}

TEST_F(UpgradeSceneTest, PassedFileCheckGoesOnToTheVersionCheck) {
    UpgradeScene* scene = Start(1);
    ASSERT_NE(scene, nullptr);
    app_.Step(5);
    EXPECT_EQ(waits_.size(), 1u);
    EXPECT_EQ(PopText(*scene), "");
    EXPECT_EQ(host::GameMgr::Instance().SearchPaths.back(), dir_.str() + "data/Modular/");
}

TEST_F(UpgradeSceneTest, ErrorTextGivesTheStatusInDecimal) {
    EXPECT_EQ(UpgradeScene::AppStartErrorText(100), "游戏文件校验失败,请退出游戏后重试");
    // The digits after "0x" are the decimal ones: 26 gives 0x26, not 0x1a. Status 100 has a text
    // of its own without a number.
    EXPECT_EQ(UpgradeScene::AppStartErrorText(26), "启动游戏异常0x26,请退出游戏后重试");
}

}  // namespace
}  // namespace scenes_test
