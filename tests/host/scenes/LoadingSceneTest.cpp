/*
 * Drives scene changes from Lua and checks what they leave behind: the active scene, the progress
 * lines in the log, the fill of the loading layer and the scene picked after a reload. The tests
 * that change scenes call Login first, because Eval works on the Lua state which the login scene
 * starts. ExistingLayer then puts a layer into the statics of LoadingScene, a LuaCall function
 * starts the change, and stepped frames carry it out. The layer's glide and the choice of the
 * reload target are tested directly, without a Lua state.
 */
#include "host/scenes/LoadingScene.h"

#include <string>

#include "ScenesFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "host/scenes/LoadingLayer.h"
#include "host/scenes/ReloadingScene.h"

namespace scenes_test {
namespace {

using host::LoadingLayer;
using host::LoadingScene;
using host::LuaMgr;

class LoadingSceneTest : public ScenesTest {
protected:
    // A loading screen from an earlier change (no template needed).
    LoadingLayer* ExistingLayer() {
        // The object must outlive the scene change, so it is kept across loads before it is
        // published in the statics. The first test reads it back from there once the next scene is
        // active.
        auto* go = engine::GameObject::Create("LoadingLayer");
        engine::Object::DontDestroyOnLoad(go);
        auto* layer = go->AddComponent<LoadingLayer>();
        LoadingScene::loadingLayerGo = go;
        LoadingScene::loadingLayer = layer;
        return layer;
    }
    // A login scene whose StartScene starts the Lua state (the scene runner for the changes).
    void Login() {
        // Scene type 2 is the login type, the one that brings up the Lua state by itself.
        // LoadingScene and Next are registered here as well, so that the names a later change asks
        // for can be loaded.
        Scene("LoginScene", "StartScene",
              R"([{"type": "StartScene", "fields": {"sceneType": 2}}])");
        Scene("LoadingScene", "LoadingScene", R"([{"type": "LoadingScene"}])");
        Scene("Next", "NextMarker");
        ASSERT_TRUE(engine::SceneManager::LoadScene("LoginScene"));
        app_.Step(2);
    }
};

TEST_F(LoadingSceneTest, ThreeBundlesToUnloadShow5_10_15BeforeTheSceneLoad) {
    Login();
    ExistingLayer();
    // Clearing after the login leaves just the lines of this change, which matters because the
    // progress sequence is checked as one string.
    log_.Clear();
    Eval(R"(LuaCall.Trun2NextScene("Next", "", "loading", "稍等", {"a", "b", "c"}))");
    app_.Step(20);
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "Next");
    EXPECT_NE(engine::GameObject::Find("NextMarker"), nullptr);
    EXPECT_NE(LinesWith("==========================Trun2NextScene:Next"), "");
    // 10 for the scene bundle, one step per unloaded bundle, then the scene load from the base
    // of 15, ending at 30 when the scene may be activated.
    const std::string progress = LinesWith("loading progress ");
    // LinesWith joins the lines with "|", so a single find checks the values, their order and that
    // nothing comes between them. The closing "|" also demands that another progress line follows
    // the 15.
    EXPECT_NE(progress.find("loading progress 10|loading progress 5|loading progress 10|"
                            "loading progress 15|"),
              std::string::npos)
        << progress;
    // The fragment "loading progress 30" is 19 characters long, so this compares the very end of
    // the joined lines and 30 has to be the last value reported.
    EXPECT_EQ(progress.substr(progress.size() - 19), "loading progress 30") << progress;
    EXPECT_TRUE(LoadingScene::unbundleName.empty());
    // The screen survives the change and glides on; full at 100, it hides itself.
    LoadingLayer* layer = LoadingScene::loadingLayer.get();
    ASSERT_NE(layer, nullptr);
    // The layer was built in code without a tip text, yet the change passed a tip. The null here
    // shows that the change got through without one.
    EXPECT_EQ(layer->txtTip.get(), nullptr);
    Eval("LuaCall.SetLoadingProgress(100)");
    EXPECT_FLOAT_EQ(layer->rate, 3.0f);
    // The Lua call sets the target and the rate; the fill moves while frames run, so the full bar
    // and the hiding are checked after the steps.
    app_.Step(60);
    EXPECT_FLOAT_EQ(layer->fill(), 1.0f);
    EXPECT_FALSE(layer->gameObject()->activeSelf());
}

TEST_F(LoadingSceneTest, WithoutBundlesToUnloadTheSceneLoadCountsFromZero) {
    Login();
    ExistingLayer();
    log_.Clear();
    // With no bundle list there are no unload steps, so the base stays at 0 and a line with
    // exactly 5 must not appear. The fragment searched for has a space before the 5, so a 15 or 25
    // would not match it.
    Eval(R"(LuaCall.Trun2NextScene("Next", "", "loading", ""))");
    app_.Step(20);
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "Next");
    const std::string progress = LinesWith("loading progress ");
    EXPECT_EQ(progress.find("loading progress 5|"), std::string::npos) << progress;
    EXPECT_NE(progress.find("loading progress 30"), std::string::npos) << progress;
}

TEST_F(LoadingSceneTest, LayerFillGlidesAtItsRateAndNeverPassesTheTarget) {
    auto* go = engine::GameObject::Create("Layer");
    auto* node = engine::GameObject::Create("Node");
    node->transform()->SetLocalPosition({-300, 0, 0});
    auto* layer = go->AddComponent<LoadingLayer>();
    // The marker has to be assigned before the first frame, since Start takes its start position,
    // here x = -300, from it.
    layer->node = node;
    app_.Step(1);  // Start: marker start taken, 3 percent
    EXPECT_FLOAT_EQ(layer->nodeStartPos, -300.0f);
    layer->progress(50);
    layer->progress(20);  // lower targets are ignored
    layer->progress(-5);  // and so are negative ones
    EXPECT_FLOAT_EQ(layer->currentVal, 0.5f);
    app_.Step(200);
    // After 200 frames the fill rests within 0.006 of the target 0.5, which is the 50 given above
    // and not the later 20 or -5.
    EXPECT_NEAR(layer->fill(), 0.5f, 0.006f);
    // Targets are capped at 100 percent, so 250 becomes 1.0. The reset then drops the fill to its
    // starting 3 percent and moves the marker back to -300.
    layer->progress(250);
    EXPECT_FLOAT_EQ(layer->currentVal, 1.0f);
    layer->resetProgress();
    EXPECT_FLOAT_EQ(layer->fill(), 0.03f);
    EXPECT_FLOAT_EQ(node->transform()->localPosition().x, -300.0f);
}

TEST_F(LoadingSceneTest, ReloadingGoesToLoginMainOrElseTheUpgradeScene) {
    const struct {
        const char* next;
        const char* expected;
    } cases[] = {{"LoginScene", "LoginScene"},
                 {"MainScene", "MainScene"},
                 {"UpgradeScene", "UpgradeScene"},
                 {"GameScene", "UpgradeScene"},
                 {"", "UpgradeScene"}};
    // The three known names come back unchanged. Another name, or an empty one, falls back to
    // UpgradeScene.
    for (const auto& c : cases)
        EXPECT_EQ(host::ReloadingScene::TargetScene(c.next), c.expected) << c.next;
}

TEST_F(LoadingSceneTest, LogoutDisposesTheLuaStateAndReturnsToTheUpgradeScene) {
    Login();
    Scene("ReloadingScene", "ReloadingScene", R"([{"type": "ReloadingScene"}])");
    // This scene holds a bare marker without the upgrade component, so arriving here starts no
    // file verification.
    Scene("UpgradeScene", "UpgradeMarker");
    Eval("LuaCall.Logout()");
    app_.Step(20);
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "UpgradeScene");
    // SetUp put "LoginScene" into NextScene, so this value must have been written during the
    // logout.
    EXPECT_EQ(host::ReloadingScene::NextScene, "UpgradeScene");
    EXPECT_TRUE(LuaMgr::IS_LUA_DISPOSE);
    EXPECT_NE(LinesWith("==========================Logout=============================="), "");
}

}  // namespace
}  // namespace scenes_test
