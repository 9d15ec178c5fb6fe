/*
 * Takes the GameMgr singleton through its life in a temporary folder: choosing the run mode,
 * building search paths, hosting routines, loading scenes and tearing down. The run mode is
 * settled when the manager is created, so a test writes the mode file or sets the entrance before
 * its first Instance() call. Nothing advances the engine by itself; routines and scene changes
 * move on when a test calls Frame(). FileUtils resolves names through the manager's SearchPaths
 * and remembers results, which ties the path tests to the teardown test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::GameMgr;
namespace fs = std::filesystem;

// One frame of the engine's loop, in its order, for the parts these tests use.
void Frame() {
    // Static, so frame number and clock keep rising from one test to the next and never jump back
    // for the scheduler.
    static std::int64_t frame = 0;
    ++frame;
    engine::World::SetInFrame(true);
    engine::SceneManager::Tick();
    engine::World::Update();
    // The clock is set before the routines run, so that they see this frame's time. A frame lasts
    // 0.02 seconds: frame 50 stands at 1.0.
    engine::RoutineScheduler::SetClock(frame, frame * 0.02, frame * 0.02);
    engine::RoutineScheduler::RunFramePhase();
    engine::World::LateUpdate();
    engine::RoutineScheduler::RunEndOfFramePhase();
    engine::World::FlushDestroyed();
    engine::SceneManager::ProcessPendingActivation();
    engine::World::SetInFrame(false);
}

// Has no behaviour of its own; it only gives the manager a live component to run routines on.
class Runner final : public engine::Component {};

// Each test runs in a fresh temporary current folder (for Library/runMode.dat) with fresh
// folder roots and a fresh manager.
class GameMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can leave the temporary folder before dir_ is destroyed.
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
        testing_support::HostSandbox::Enter(dir_, {"data", "data/StreamingAssets", "writable"});
        // The lambda reads entrance_ when it is called, not here, so a test can still set it after
        // SetUp.
        testing_support::HostSandbox::FreshGameMgr([this] { return entrance_; });
    }
    void TearDown() override {
        testing_support::HostSandbox::Leave();
        fs::current_path(previous_);
    }
    void WriteRunMode(const std::string& text) { dir_.Write("Library/runMode.dat", text); }

    testing_support::TempDir dir_;
    fs::path previous_;
    std::string entrance_;
    engine::LogCapture capture_;
};

TEST_F(GameMgrTest, RunModeFileMapping) {
    struct Case {
        const char* text;
        const char* resourceMode;
        const char* entrance;
        const char* gameTag;
    };
    // Whatever a file leaves out keeps its default: VirtualSystem, no entrance, Lotus. Broken
    // JSON, an array, a number where a string belongs and an empty file all end in those same
    // defaults instead of an error.
    const Case cases[] = {
        {R"({"Entrance":"Release"})", "VirtualSystem", "Release", "Lotus"},
        {R"({"ResourceMode":"FileSystem","GameTag":"CedarK","DeviceId":"d1"})", "FileSystem", "",
         "CedarK"},
        {"this is not json", "VirtualSystem", "", "Lotus"},
        {R"(["an","array"])", "VirtualSystem", "", "Lotus"},
        {R"({"Entrance":5})", "VirtualSystem", "", "Lotus"},
        {"", "VirtualSystem", "", "Lotus"},
    };
    for (const auto& c : cases) {
        WriteRunMode(c.text);
        // The file is read when a manager is created, so each case needs the old one dropped
        // first.
        GameMgr::DropInstance();
        GameMgr::Instance();
        const auto& mode = GameMgr::RunModeData();
        EXPECT_EQ(mode.ResourceMode, c.resourceMode) << c.text;
        EXPECT_EQ(mode.Entrance, c.entrance) << c.text;
        EXPECT_EQ(mode.GameTag, c.gameTag) << c.text;
        EXPECT_EQ(mode.ConfigType, "Local") << c.text;
    }
    // The capture is not cleared between cases, so the first case's line is still there.
    EXPECT_TRUE(capture_.Contains("read setRunMode:{\"Entrance\":\"Release\"}"));
    EXPECT_EQ(GameMgr::Instance().Platform, 2);
    EXPECT_EQ(GameMgr::Instance().BuildTicks, "20190812101059123");
}

TEST_F(GameMgrTest, PlatformEntranceWinsOverTheRunModeFile) {
    // Both values differ from the defaults, so the expectations below would notice if the file had
    // been used.
    WriteRunMode(R"({"ResourceMode":"FileSystem","Entrance":"Local"})");
    entrance_ = "Release";
    GameMgr::Instance();
    EXPECT_EQ(GameMgr::RunModeData().ResourceMode, "VirtualSystem");
    // The platform's "Release" appears in the log but isn't copied into the run mode data, which
    // keeps its defaults.
    EXPECT_EQ(GameMgr::RunModeData().Entrance, "");
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "PlatformUtil.Instance.getEntrance():Release"));
    EXPECT_FALSE(capture_.Contains("read setRunMode:"));
}

TEST_F(GameMgrTest, RunModeNamesConvertBothWays) {
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode(1), "VirtualSystem");
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode(3), "FileSystem");
    // Unknown input has a different answer each way: an unknown number gives an empty name, an
    // unknown name gives -1, and an empty name gives 0.
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode(7), "");
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode("StreamingAssetsSystem"), 2);
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode(""), 0);
    EXPECT_EQ(host::RunModeConst::ConvResourceRunMode("Bogus"), -1);
}

TEST_F(GameMgrTest, SearchPathsKeepTheirOrderAndEntriesOnce) {
    auto& mgr = GameMgr::Instance();
    mgr.InitSearchPath();
    // The second call must not add the writable folder again.
    mgr.InitSearchPath();
    ASSERT_EQ(mgr.SearchPaths, std::vector<std::string>{dir_.str() + "writable/"});
    EXPECT_TRUE(capture_.Contains("search path:" + dir_.str() + "writable/"));

    // Backslashes become slashes, and each root yields two entries, StreamingAssets before
    // Modular. The third call repeats the first root, which must still have just one pair, ahead
    // of /other/. The writable folder stays last.
    mgr.InsertSearchPath("C:\\dev\\proj/");
    mgr.InsertSearchPath("/other/");
    mgr.InsertSearchPath("C:\\dev\\proj/");
    const std::vector<std::string> expected = {"C:/dev/proj/StreamingAssets/",
                                               "C:/dev/proj/Modular/", "/other/StreamingAssets/",
                                               "/other/Modular/", dir_.str() + "writable/"};
    EXPECT_EQ(mgr.SearchPaths, expected);

    // FileUtils resolves through these paths.
    dir_.Write("writable/cfg.txt", "");
    // The file was written only under the last entry, so the lookup has to get past the four
    // before it.
    EXPECT_EQ(host::FileUtils::Instance().GetFullPath("cfg.txt"), dir_.str() + "writable/cfg.txt");
}

TEST_F(GameMgrTest, DevelopmentModeSearchesTheModularFolder) {
    WriteRunMode(R"({"ResourceMode":"FileSystem"})");
    auto& mgr = GameMgr::Instance();
    mgr.InitSearchPath();
    // In FileSystem mode the Modular folder takes the place of the writable one; it isn't added to
    // it.
    EXPECT_EQ(mgr.SearchPaths, std::vector<std::string>{dir_.str() + "data/Modular/"});
    dir_.Write("data/Modular/Main.lua", "");
    // Starts as false, so the true expected below can only come from the call.
    bool exists = false;
    EXPECT_EQ(host::FileUtils::Instance().GetLuaFullPath("Main.lua", exists),
              dir_.str() + "data/Modular/Main.lua");
    EXPECT_TRUE(exists);
}

TEST_F(GameMgrTest, RoutinesRunOnTheSceneRunnerAndAreRefusedWhenItIsGone) {
    auto& mgr = GameMgr::Instance();
    // No SceneRunner is set yet, so there is nothing to run on: the call logs an error and returns
    // an invalid handle.
    EXPECT_FALSE(mgr.StartRoutine([]() -> engine::Routine { co_return; }).valid());
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "StartRoutine"));

    engine::GameObject* object = engine::GameObject::Create("UpgradeScene");
    mgr.SceneRunner = object->AddComponent<Runner>();
    int ticks = 0;
    auto counter = [&ticks]() -> engine::Routine {
        // Never returns, so only a stop or the loss of its component can end it.
        for (;;) {
            ++ticks;
            co_await engine::NextFrame();
        }
    };
    const auto handle = mgr.StartRoutine(counter, "counter");
    ASSERT_TRUE(handle.valid());
    Frame();
    Frame();
    // The routine runs up to its first co_await inside StartRoutine, which gives 1, and the two
    // frames add one each.
    EXPECT_EQ(ticks, 3);
    // Stops by the name given at the start; the overload used further down takes the handle.
    mgr.StopRoutine(std::string("counter"));
    Frame();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(handle.IsRunning());

    mgr.StartRoutine(counter);
    engine::Object::Destroy(object);
    Frame();
    // The test never clears SceneRunner; it reads as empty by itself once its object is destroyed.
    EXPECT_FALSE(mgr.SceneRunner);
    // Taken after the frame that removes the object, so a last tick during that frame doesn't
    // matter.
    const int before = ticks;
    Frame();
    EXPECT_EQ(ticks, before);  // routines end with their component
    // Drops earlier lines, so the errors expected below must come from these two calls, which have
    // to be harmless without a runner.
    capture_.Clear();
    mgr.StopAllRoutines();
    mgr.StopRoutine(handle);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "StopAllRoutines"));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "StopRoutine"));
}

TEST_F(GameMgrTest, LoadSceneReportsProgressThenFinishesAndActivates) {
    dir_.Write("scenes/LoginScene.json", R"({"objects":[{"name":"LoginRoot"}]})");
    engine::SceneManager::RegisterSceneFile("LoginScene", dir_.str() + "scenes/LoginScene.json");
    auto& mgr = GameMgr::Instance();
    mgr.SceneRunner = engine::GameObject::Create("StartScene")->AddComponent<Runner>();
    // LoadScene runs on this component. If the scene change destroyed it, the routine would end
    // before it could report that it finished.
    engine::Object::DontDestroyOnLoad(mgr.SceneRunner->gameObject());
    std::vector<float> progress;
    int finished = 0;
    mgr.StartRoutine(GameMgr::LoadScene(
        "LoginScene", [&](float p) { progress.push_back(p); }, [&] { ++finished; }));
    // The limit of ten frames turns a load that never activates into a failed expectation instead
    // of an endless loop.
    for (int i = 0; i < 10 && engine::SceneManager::GetActiveSceneName() != "LoginScene"; ++i) {
        Frame();
    }
    // Must be an ASSERT: with fewer than two reports, size() - 2 below would wrap around.
    ASSERT_GE(progress.size(), 2u);
    // Progress stands at 0.9 just before the closing report of 1.0.
    EXPECT_FLOAT_EQ(progress[progress.size() - 2], 0.9f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(engine::SceneManager::GetActiveSceneName(), "LoginScene");
    EXPECT_TRUE(capture_.Contains("[scene] current time"));

    // An unknown scene is logged and never finishes.
    finished = 0;
    mgr.StartRoutine(GameMgr::LoadScene(
        "NoSuchScene", [](float) {}, [&] { ++finished; }));
    Frame();
    Frame();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "LoadScene NoSuchScene"));
}

TEST_F(GameMgrTest, DisposeRunsTheStepsInTheirFixedOrderAndKeepsTheManager) {
    auto& mgr = GameMgr::Instance();
    // Set to show at the end that Dispose leaves the manager's own fields alone.
    mgr.CurrentUIScene = "Main";
    std::vector<std::string> order;
    // Filled in a scrambled order on purpose: the table, not the filling, decides.
    for (auto step : {host::TeardownStep::CollectMgr, host::TeardownStep::ObjectPool,
                      host::TeardownStep::NotifyCenter, host::TeardownStep::DownloadMgr,
                      host::TeardownStep::LogSender, host::TeardownStep::SchedulerMgr,
                      host::TeardownStep::InstructionBrideg, host::TeardownStep::MessageMgr,
                      host::TeardownStep::ResourceMgr, host::TeardownStep::ResourceDownloadMgr}) {
        // `step` is captured by value because the callbacks run in Dispose, long after the loop
        // has ended.
        GameMgr::SetTeardownStep(step, [&order, step] {
            order.push_back(host::TeardownStepName(step));
            // Recorded before the throw, so MessageMgr still appears in the order. The six steps
            // after it show that one failing step doesn't stop the rest.
            if (step == host::TeardownStep::MessageMgr) throw std::runtime_error("boom");
        });
    }
    // The file caches step is GameMgr's own: it forgets resolved paths.
    mgr.SearchPaths = {dir_.str() + "a/"};
    dir_.Write("a/x.txt", "");
    // This first lookup makes FileUtils remember the path. The file is then removed, so after
    // Dispose a forgotten path shows as the bare name "x.txt" coming back.
    EXPECT_EQ(host::FileUtils::Instance().GetFullPath("x.txt"), dir_.str() + "a/x.txt");
    fs::remove(dir_ / "a/x.txt");

    mgr.Dispose();
    const std::vector<std::string> expected = {
        "ObjectPool",  "DownloadMgr",  "SchedulerMgr",      "MessageMgr", "ResourceDownloadMgr",
        "ResourceMgr", "NotifyCenter", "InstructionBrideg", "LogSender",  "CollectMgr"};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(capture_.Contains("Dispose in GameMgr"));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "Dispose MessageMgr failed: boom"));
    EXPECT_EQ(host::FileUtils::Instance().GetFullPath("x.txt"), "x.txt");
    // Dispose keeps the same object, unlike DropInstance, so references held elsewhere stay valid.
    EXPECT_EQ(&GameMgr::Instance(), &mgr);
    EXPECT_EQ(mgr.CurrentUIScene, "Main");
}

}  // namespace
