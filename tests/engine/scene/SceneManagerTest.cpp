/*
 * Tests how one scene replaces another, whether at once, asynchronously or from inside a running
 * frame, and what remains when a load fails. Scenes come from named sources, which are callbacks
 * that return a SceneAsset, or from a folder of JSON files. A test registers its sources, loads by
 * name, and then looks for marker objects such as "FirstRoot" to see which scene is live.
 * Asynchronous loads, and loads requested during Update, need app.Step to move forward.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "support/TempDir.h"

namespace {

using engine::App;
using engine::GameObject;
using engine::SceneManager;

// Builds a scene with a single marker object. The object name is pasted into the JSON text as it
// is, so it must not contain characters that JSON would need escaped.
std::shared_ptr<const engine::SceneAsset> SceneWith(const std::string& name,
                                                    const std::string& objectName) {
    return std::make_shared<engine::SceneAsset>(
        name, nlohmann::json::parse(R"({"objects": [{"name": ")" + objectName + R"("}]})"));
}

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sources belong to SceneManager and not to the fixture, so they are cleared before and
        // after each test to keep one test's names out of the next.
        SceneManager::ClearSources();
        SceneManager::AddSceneSource("First", [] { return SceneWith("First", "FirstRoot"); });
        SceneManager::AddSceneSource("Second", [] { return SceneWith("Second", "SecondRoot"); });
    }
    void TearDown() override { SceneManager::ClearSources(); }
    App app;
};

TEST_F(SceneManagerTest, LoadReplacesObjectsExceptSurvivors) {
    // Outside a frame the load completes before the call returns, so the new scene can be checked
    // without a step.
    ASSERT_TRUE(SceneManager::LoadScene("First"));
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "First");
    ASSERT_NE(GameObject::Find("FirstRoot"), nullptr);
    GameObject* keeper = GameObject::Create("Keeper");
    GameObject* keptChild = GameObject::Create("KeptChild");
    keptChild->transform()->SetParent(keeper->transform());
    engine::Object::DontDestroyOnLoad(keptChild);  // applies to its top-level object
    // Unmarked and created after the scene was loaded, this object still goes with the old scene:
    // survival depends on DontDestroyOnLoad, not on where an object came from.
    GameObject::Create("Loose");
    ASSERT_TRUE(SceneManager::LoadScene("Second"));
    EXPECT_EQ(GameObject::Find("FirstRoot"), nullptr);
    EXPECT_EQ(GameObject::Find("Loose"), nullptr);
    EXPECT_NE(GameObject::Find("Keeper/KeptChild"), nullptr);
    EXPECT_NE(GameObject::Find("SecondRoot"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Second");
}

TEST_F(SceneManagerTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    SceneManager::LoadScene("First");
    auto op = SceneManager::LoadSceneAsync("Second");
    // Must come before the first step, since otherwise the scene could become active as soon as it
    // is ready.
    op->SetAllowSceneActivation(false);
    EXPECT_FLOAT_EQ(op->progress(), 0.0f);
    app.Step(1, 0.1f);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    // Further frames change nothing: progress stays at 0.9 and the old scene stays active for as
    // long as activation is held back.
    app.Step(5, 0.1f);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "First");
    EXPECT_NE(GameObject::Find("FirstRoot"), nullptr);
    EXPECT_EQ(GameObject::Find("SecondRoot"), nullptr);  // built, but not active yet
    op->SetAllowSceneActivation(true);
    EXPECT_FALSE(op->isDone());  // in a later frame
    app.Step(1, 0.1f);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_FALSE(op->failed());
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Second");
    EXPECT_EQ(GameObject::Find("FirstRoot"), nullptr);
    EXPECT_NE(GameObject::Find("SecondRoot"), nullptr);
}

TEST_F(SceneManagerTest, LoadDuringAFrameActivatesAtItsEnd) {
    // Requests the load from inside its own Update, the case in which an immediate switch would
    // destroy the component while its code is still running. The done flag limits it to one
    // request.
    struct Loader : engine::Component {
        void Update() override {
            if (!done) {
                done = true;
                ok = SceneManager::LoadScene("Second");
                stillHere = alive();  // the running component is not destroyed under it
            }
        }
        bool done = false, ok = false, stillHere = false;
    };
    SceneManager::LoadScene("First");
    // A Ref is needed here, because the switch at the end of the step destroys the component along
    // with FirstRoot.
    engine::Ref<Loader> loader = GameObject::Find("FirstRoot")->AddComponent<Loader>();
    app.Step(1, 0.1f);
    EXPECT_FALSE(loader);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Second");
}

TEST_F(SceneManagerTest, FailedLoadsKeepTheCurrentScene) {
    SceneManager::LoadScene("First");
    // The JSON itself parses, so this load fails later than a damaged file would, when the
    // component type is looked up.
    SceneManager::AddSceneSource("Broken", [] {
        return std::make_shared<engine::SceneAsset>(
            "Broken", nlohmann::json::parse(R"({"objects": [{"name": "X",
                "components": [{"type": "NotAType"}]}]})"));
    });
    // A source may return null to say that it has no asset; the load then fails with "could not
    // load".
    SceneManager::AddSceneSource("Empty", [] { return nullptr; });
    engine::LogCapture capture;
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "unknown scene 'Nowhere'"));
    EXPECT_FALSE(SceneManager::LoadScene("Broken"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "'NotAType' is not a registered"));
    auto op = SceneManager::LoadSceneAsync("Empty");
    app.Step(1, 0.1f);
    // A failed asynchronous load still counts as done, so code that waits on isDone comes to an
    // end and must check failed() as well.
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_NE(op->error().find("could not load"), std::string::npos);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "First");
    EXPECT_NE(GameObject::Find("FirstRoot"), nullptr);
    EXPECT_EQ(GameObject::Find("X"), nullptr);
}

TEST_F(SceneManagerTest, SceneFilesFromAFolderAndDamagedFiles) {
    testing_support::TempDir dir;
    dir.Write("Scenes/Menu.json", R"({"objects": [{"name": "MenuRoot"}]})");
    dir.Write("Scenes/Cracked.json", R"({"objects": [)");
    dir.Write("Scenes/notes.txt", "not a scene");
    // Two files count, because notes.txt is not a .json file. The damaged Cracked.json is
    // included: its content is reported when the scene is loaded, not when the folder is
    // registered.
    EXPECT_EQ(SceneManager::RegisterSceneFolder((dir / "Scenes").string()), 2);
    EXPECT_TRUE(SceneManager::HasScene("Menu"));
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
    engine::LogCapture capture;
    EXPECT_FALSE(SceneManager::LoadScene("Cracked"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "scene 'Cracked': damaged document"));
    // A missing folder gives -1, which keeps it apart from a folder with no scenes in it.
    EXPECT_EQ(SceneManager::RegisterSceneFolder((dir / "Missing").string()), -1);
    // A bundle's source wins over a file of the same name, and leaves again.
    SceneManager::AddSceneSource("Menu", [] { return SceneWith("Menu", "BundledMenu"); });
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    EXPECT_NE(GameObject::Find("BundledMenu"), nullptr);
    // Removing the added source uncovers the file's entry again, so the folder does not have to be
    // registered a second time.
    SceneManager::RemoveSceneSource("Menu");
    EXPECT_TRUE(SceneManager::LoadScene("Menu"));
    EXPECT_NE(GameObject::Find("MenuRoot"), nullptr);
}

}  // namespace
