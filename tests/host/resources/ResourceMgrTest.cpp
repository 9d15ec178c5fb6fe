/*
 * Tests the bundle manager, the script archive format and the reference bookkeeping of a bundle.
 * The fixture writes real bundles to a temporary directory, points the manager at them and records
 * the events sent to scripts. A queued bundle goes from waiting to loading to loaded, and it moves
 * on only when the manager's Update() runs, so the tests drive frames by hand until a condition
 * holds. The manager is shared by the whole process, so it is disposed and its sources are cleared
 * around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "engine/base/Log.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/resources/AbObject.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptArchive.h"
#include "host/resources/ScriptEventHook.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::ResourceMgr;
using host::ScriptArchive;
namespace fs = std::filesystem;

// A missing sample gives an empty string and no error, so a wrong path shows up later, when the
// asset is used.
std::string ReadSample(const std::string& relative) {
    std::ifstream in(testing_support::SourceDir() / "samples/content/assets" / relative,
                     std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// libzip converts zip times with localtime(), and glibc re-reads an unset TZ on every call under
// a lock that ThreadSanitizer cannot see; with parallel bundle opens that shows up as a race in
// libc. Naming the default zone once (same local time) makes later calls read-only.
void SettleTimeZone() {
    static const bool settled = [] {
        // The final 0 tells setenv not to replace an existing value, so a zone chosen by the
        // environment stays in force.
        if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
        tzset();
        return true;
    }();
    (void)settled;
}

// Bundles are written to DIR/<name>.abc and the manager is told to read them from there.
class ResourceMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettleTimeZone();
        testing_support::HostSandbox::Enter(dir_, {});
        // Bundles are used in this mode; one test switches to "FileSystem", so the value is set
        // again both here and in TearDown.
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        // Drops what an earlier test left in the shared manager before the new path source is set.
        ResourceMgr::Dispose();
        ResourceMgr::SetFilePathSource(
            [this](const std::string& name) { return BundlePath(name); });
        host::ScriptEventHook::Set(
            [this](const std::string& fun, const host::ScriptEventHook::Fields& fields) {
                // An event is kept as its name and the value of its first field, for example
                // "LoadResError:[0x2]"; further fields are dropped.
                events_.push_back(fun + (fields.empty() ? "" : ":" + fields[0].second));
            });
    }
    void TearDown() override {
        ResourceMgr::Dispose();
        ResourceMgr::SetFilePathSource({});
        // The verify and CRC sources capture locals of the test body, which no longer exist at
        // this point, so they must not stay installed.
        ResourceMgr::SetVerifySource({});
        ResourceMgr::SetCrcSource({});
        host::ScriptEventHook::Set({});
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        testing_support::HostSandbox::Leave();
    }

    std::string BundlePath(const std::string& name) const {
        std::string file = name;
        // Slashes become underscores to keep the directory flat: "script/main.ab" is stored as
        // "script_main.ab.abc". Names that differ only in "/" and "_" would share one file.
        std::replace(file.begin(), file.end(), '/', '_');
        return dir_.str() + file + ".abc";
    }
    void WriteBundle(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& files) {
        engine::BundleWriter writer;
        for (const auto& [path, bytes] : files)
            writer.Add(path, bytes);
        // A failed ASSERT here leaves only this helper; the calling test goes on and fails later
        // at the load.
        ASSERT_TRUE(writer.WriteFile(BundlePath(name)));
    }
    void WriteUiBundle(const std::string& name = "platform/res/view/base_res.ab") {
        // The panel's path has capitals here and is cached as "assets/res/ui/panel.prefab", which
        // the lookup tests rely on.
        WriteBundle(
            name, {{"Assets/Res/UI/Panel.prefab", ReadSample("res/ui/Panel.prefab")},
                   {"Assets/res/ui/button.png", ReadSample("res/ui/button.png")},
                   {"Assets/res/audio/click.wav", ReadSample("res/audio/click.wav")},
                   {"Assets/res/model/hero.png", ReadSample("res/model/hero.png")},
                   {"Assets/res/model/hero.model.json", ReadSample("res/model/hero.model.json")}});
    }

    // One frame: the manager's step, then the routines.
    void Frame() {
        ++frame_;
        // The manager steps before the routines, so a routine resumed in this frame already sees
        // what the step changed.
        ResourceMgr::Instance().Update();
        // The virtual clock moves 0.02 s a frame, so frame 50 stands at 1 s, however long the
        // frame really took.
        engine::RoutineScheduler::SetClock(frame_, frame_ * 0.02, frame_ * 0.02);
        engine::RoutineScheduler::RunFramePhase();
        engine::RoutineScheduler::RunEndOfFramePhase();
    }
    // Runs frames until `done` holds (the engine reads on worker threads); false after 5 s.
    template <class F>
    bool FramesUntil(F done) {
        // The limit uses real time because the workers do; the virtual clock says nothing about
        // their progress.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the first frame, so one that already holds runs no frame
        // at all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Frame();
            // Gives the workers time to read; without it the loop would spin through frames while
            // waiting for them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Returns false both when the routine does not end in time and when it ends without the bundle
    // being loaded.
    bool LoadSync(const std::string& name) {
        auto handle = engine::RoutineScheduler::Start(0, ResourceMgr::Instance().LoadBundle(name));
        return FramesUntil([&] { return !handle.IsRunning(); }) &&
               ResourceMgr::Instance().IsLoaded(name);
    }

    testing_support::TempDir dir_;
    engine::LogCapture capture_;
    std::vector<std::string> events_;
    std::int64_t frame_ = 0;
};

TEST_F(ResourceMgrTest, AtMost21BundlesLoadAtOnce) {
    // Four more than the limit, so some bundles have to wait.
    constexpr int kCount = 25;
    for (int i = 0; i < kCount; ++i) {
        WriteBundle(fmt::format("b{}.ab", i),
                    {{fmt::format("Assets/t{}.txt", i), std::string(1000, 'x')}});
    }
    ResourceMgr& mgr = ResourceMgr::Instance();
    int completed = 0;
    for (int i = 0; i < kCount; ++i) {
        mgr.LoadBundleAsync(fmt::format("b{}.ab", i), [&](bool ok) {
            EXPECT_TRUE(ok);
            ++completed;
        });
    }
    // Queueing starts nothing: all 25 wait until the first Update().
    EXPECT_EQ(mgr.ReadyCount(), kCount);
    EXPECT_EQ(mgr.LoadingCount(), 0);

    Frame();
    EXPECT_EQ(mgr.LoadingCount(), 21);
    EXPECT_EQ(mgr.ReadyCount(), 4);
    EXPECT_EQ(completed, 0);  // loads started this frame are first polled in the next one

    int maxLoading = 0;
    ASSERT_TRUE(FramesUntil([&] {
        // The condition runs between frames, when the counts are at rest. While bundles wait,
        // waiting, loading and loaded add up to 25: after the first frame that is 4 + 21 + 0.
        const int before = mgr.LoadingCount() + mgr.LoadedCount();
        EXPECT_LE(mgr.LoadingCount(), 21);
        maxLoading = std::max(maxLoading, mgr.LoadingCount());
        // Waiting bundles start only as earlier ones finish.
        if (mgr.ReadyCount() > 0) {
            EXPECT_EQ(before + mgr.ReadyCount(), kCount);
        }
        return completed == kCount;
    }));
    // The loop above proves the limit is not exceeded; this proves it is reached.
    EXPECT_EQ(maxLoading, 21);
    EXPECT_EQ(mgr.LoadedCount(), kCount);
    EXPECT_EQ(mgr.ReadyCount() + mgr.LoadingCount(), 0);
    EXPECT_TRUE(events_.empty());
}

// Completions may queue further bundles while the step walks its loaders (the walk's snapshot
// is reused from frame to frame): every bundle completes exactly once, none is lost.
TEST_F(ResourceMgrTest, CompletionsMayQueueBundlesDuringTheWalk) {
    for (const char* name : {"a.ab", "b.ab", "c.ab", "d.ab"})
        WriteUiBundle(name);
    ResourceMgr& mgr = ResourceMgr::Instance();
    std::vector<std::string> done;
    auto record = [&](const std::string& name) {
        // The returned callback holds its own copy of the name but refers to the list, so the list
        // must outlive the loads.
        return [&done, name](bool ok) { done.push_back(name + (ok ? ":ok" : ":failed")); };
    };
    mgr.LoadBundleAsync("a.ab", [&](bool ok) {
        record("a")(ok);
        // Queued from inside a completion, so the manager's set of requests changes while it is
        // being walked.
        mgr.LoadBundleAsync("c.ab", record("c"));
    });
    mgr.LoadBundleAsync("b.ab", [&](bool ok) {
        record("b")(ok);
        mgr.LoadBundleAsync("d.ab", record("d"));
    });
    // Waits for at least four, not exactly four, so a completion that ran twice ends the wait and
    // fails the comparison below.
    ASSERT_TRUE(FramesUntil([&] { return done.size() >= 4; }));
    for (int i = 0; i < 3; ++i)
        Frame();
    // The order depends on which worker finishes first, so the names are sorted before they are
    // compared.
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::string>{"a:ok", "b:ok", "c:ok", "d:ok"}));
    EXPECT_EQ(mgr.LoadedCount(), 4);
    EXPECT_EQ(mgr.ReadyCount() + mgr.LoadingCount(), 0);
    EXPECT_TRUE(events_.empty());
}

TEST_F(ResourceMgrTest, LoadBundlesAsyncCountsFailuresAndReportsThem) {
    WriteUiBundle("a.ab");
    WriteUiBundle("c.ab");
    ResourceMgr& mgr = ResourceMgr::Instance();
    std::vector<int> progress;
    int finished = 0;
    mgr.LoadBundlesAsync(
        {"a.ab", "missing.ab", "c.ab"}, [&](int n) { progress.push_back(n); }, [&] { ++finished; });
    ASSERT_TRUE(FramesUntil([&] { return finished > 0; }));
    // One more frame, so a second call of the final callback would be noticed.
    Frame();
    EXPECT_EQ(finished, 1);
    // Progress counts finished bundles whether they loaded or not, so the missing one still takes
    // the count to 3.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(mgr.IsLoaded("a.ab"));
    EXPECT_TRUE(mgr.IsLoaded("c.ab"));
    EXPECT_FALSE(mgr.IsLoaded("missing.ab"));
    // Only the failed bundle sends an event, and the batch still finishes.
    EXPECT_EQ(events_, (std::vector<std::string>{"LoadResError:[0x2]"}));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "AssetBundle = missing.ab 加载失败"));
    EXPECT_TRUE(capture_.Contains("异步加载ab完成"));

    // Already loaded names complete during the call itself; an empty list does nothing.
    int again = 0;
    // The progress callback may be left empty.
    mgr.LoadBundlesAsync({"a.ab", "c.ab"}, {}, [&] { ++again; });
    EXPECT_EQ(again, 1);
    mgr.LoadBundlesAsync(
        {}, [&](int) { ++again; }, [&] { ++again; });
    // Still 1 from the call before: an empty list calls neither the progress nor the final
    // callback.
    EXPECT_EQ(again, 1);
}

TEST_F(ResourceMgrTest, RepeatedRequestForAWaitingBundleCompletesBoth) {
    WriteUiBundle("a.ab");
    ResourceMgr& mgr = ResourceMgr::Instance();
    int first = 0, second = 0;
    // Adds 1 only when the load succeeded, so a failure would keep the sum below 2 and the wait
    // would time out.
    mgr.LoadBundleAsync("a.ab", [&](bool ok) { first += ok; });
    mgr.LoadBundleAsync("a.ab", [&](bool ok) { second += ok; });
    // The second request joins the entry that is already waiting and does not add another.
    EXPECT_EQ(mgr.ReadyCount(), 1);
    ASSERT_TRUE(FramesUntil([&] { return first + second == 2; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// With a CRC source every load checks the whole file on the worker as it reads it: a matching
// file loads, a differing one (or a source that cannot answer) fails like a missing file, and a
// bundle the source has no value for loads unchecked. Routine loads check too.
TEST_F(ResourceMgrTest, CrcSourceChecksEachFileAsItLoads) {
    for (const char* name : {"good.ab", "bad.ab", "free.ab", "throws.ab", "sync.ab"})
        WriteUiBundle(name);
    // All five files have the same content, so one checksum fits each of them.
    const std::int64_t good = host::CrcUtil::Crc32File(BundlePath("good.ab"));
    ResourceMgr::SetCrcSource([&](const std::string& name) -> std::optional<std::int64_t> {
        if (name == "good.ab" || name == "sync.ab") return good;  // the files are equal
        // Flips the lowest bit, so the expected value is sure to differ from the real one.
        if (name == "bad.ab") return good ^ 1;
        if (name == "throws.ab") throw std::runtime_error("no record");
        return std::nullopt;
    });
    ResourceMgr& mgr = ResourceMgr::Instance();
    std::map<std::string, bool> results;
    for (const char* name : {"good.ab", "bad.ab", "free.ab", "throws.ab"})
        mgr.LoadBundleAsync(name, [&results, name](bool ok) { results[name] = ok; });
    ASSERT_TRUE(FramesUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results,
              (std::map<std::string, bool>{
                  {"bad.ab", false}, {"free.ab", true}, {"good.ab", true}, {"throws.ab", false}}));
    // One event each for bad.ab and throws.ab; the two texts are equal, so their order does not
    // matter.
    EXPECT_EQ(events_, (std::vector<std::string>{"LoadResError:[0x2]", "LoadResError:[0x2]"}));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "fails its checksum"));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "AssetBundle = bad.ab 加载失败"));
    // The rejected bundles hold this same path, yet the lookup still finds the prefab in one that
    // loaded.
    EXPECT_TRUE(mgr.LoadPrefab("Assets/Res/UI/Panel.prefab"));

    EXPECT_TRUE(LoadSync("sync.ab"));
    ResourceMgr::SetCrcSource([&](const std::string&) { return good + 1; });
    EXPECT_FALSE(LoadSync("bad.ab"));
    ResourceMgr::SetCrcSource({});
    // The same file loads once nothing checks it, so the earlier failures left no mark that blocks
    // a retry.
    EXPECT_TRUE(LoadSync("bad.ab"));
}

TEST_F(ResourceMgrTest, AssetLookupsUseTheCachedNames) {
    WriteUiBundle();
    ASSERT_TRUE(LoadSync("platform/res/view/base_res.ab"));
    ResourceMgr& mgr = ResourceMgr::Instance();
    EXPECT_TRUE(capture_.Contains("cache prefab named assets/res/ui/panel.prefab"));

    // Templates: lower-cased, no "Assets/" added.
    EXPECT_NE(mgr.LoadPrefab("Assets/Res/UI/Panel.prefab"), nullptr);
    // Without the "Assets/" part the name is only lower-cased to "res/ui/panel.prefab", which is
    // not in the cache.
    EXPECT_EQ(mgr.LoadPrefab("Res/UI/Panel.prefab"), nullptr);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "LoadPrefab, bundle not find :res/ui/panel.prefab"));

    // Images: "Assets/" added unless the path starts with "Assets" (case matters there).
    struct Case {
        const char* path;
        bool found;
    } cases[] = {{"res/ui/button.png", true},
                 {"Res/UI/Button.png", true},
                 {"Assets/res/ui/button.png", true},
                 {"assets/res/ui/button.png", false},
                 {"res/ui/none.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The three calls share one path rule, so they must agree on every case.
        EXPECT_EQ(mgr.LoadSprite(c.path) != nullptr, c.found);
        EXPECT_EQ(mgr.LoadTexture2D(c.path) != nullptr, c.found);
        EXPECT_EQ(mgr.isExistImg(c.path), c.found);
    }
    EXPECT_TRUE(
        capture_.Contains("LoadSprite, bundle not find :,image:assets/assets/res/ui/button.png"));
    EXPECT_FALSE(mgr.isExistImg(""));
    const auto texture = mgr.LoadTexture2D("res/ui/button.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 8);

    // Audio follows the rule for templates: the path is lower-cased but gets no prefix, so the
    // short form below finds nothing.
    auto clip = mgr.LoadAudioClip("Assets/Res/Audio/click.wav");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frequency, 8000);
    EXPECT_EQ(mgr.LoadAudioClip("res/audio/click.wav"), nullptr);

    // Sub-assets of a model, by bundle and clip name.
    auto run = mgr.LoadSubAnimtionClip("Platform/res/view/base_res.ab",
                                       "assets/res/model/hero.model.json", "run");
    ASSERT_NE(run, nullptr);
    EXPECT_FLOAT_EQ(run->length, 0.5f);
    EXPECT_EQ(mgr.LoadSubAnimtionClip("platform/res/view/base_res.ab",
                                      "assets/res/model/hero.model.json", "jump"),
              nullptr);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "没加载到jump"));
    // A bundle that is not loaded gives nothing, as a missing clip does, but the log message tells
    // the two apart.
    EXPECT_EQ(mgr.LoadSubAnimtionClip("other.ab", "assets/res/model/hero.model.json", "run"),
              nullptr);
    EXPECT_TRUE(capture_.Contains("LoadAnimtionClip, clip not find :other.ab"));
}

TEST_F(ResourceMgrTest, AsyncAssetRequestsCompleteWithTheAssetOrNothing) {
    WriteUiBundle();
    ASSERT_TRUE(LoadSync("platform/res/view/base_res.ab"));
    ResourceMgr& mgr = ResourceMgr::Instance();

    int calls = 0;
    std::shared_ptr<const engine::Sprite> sprite;
    std::shared_ptr<const engine::TemplateAsset> prefab;
    std::shared_ptr<const engine::AnimationClip> idle;
    bool missingCalled = false, missingNull = false;
    // The comma operator stores the result and counts the call in one expression; the count is
    // what the wait below looks at.
    mgr.LoadSpriteAsync("res/ui/button.png", [&](auto s) { sprite = s, ++calls; });
    mgr.LoadPrefabAsync("assets/res/ui/panel.prefab", [&](auto p) { prefab = p, ++calls; });
    mgr.LoadSubAnimtionClipAsync("platform/res/view/base_res.ab",
                                 "assets/res/model/hero.model.json", "idle",
                                 [&](auto c) { idle = c, ++calls; });
    mgr.LoadPrefabAsync("assets/none.prefab", [&](auto p) {
        missingCalled = true;
        missingNull = p == nullptr;
    });
    // An unknown name completes at once, with nothing.
    EXPECT_TRUE(missingCalled);
    EXPECT_TRUE(missingNull);
    EXPECT_TRUE(capture_.Contains("LoadPrefabAsync, bundle not find :assets/none.prefab"));
    // Three and not four, because the unknown name was finished inside its call and was not kept
    // as a request.
    EXPECT_EQ(mgr.AssetRequestCount(), 3);

    ASSERT_TRUE(FramesUntil([&] { return calls == 3; }));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture->width, 8);
    EXPECT_NE(prefab, nullptr);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->name(), "idle");
    // The callbacks have run by now; one more frame lets the manager drop the finished requests.
    Frame();
    EXPECT_EQ(mgr.AssetRequestCount(), 0);

    // A sub-asset that is not there: the completion gets nothing and the failure is logged.
    bool gotNothing = false;
    // The model itself is known and only the clip is absent, so the error names the model file and
    // not "jump".
    mgr.LoadSubAnimtionClipAsync("platform/res/view/base_res.ab",
                                 "assets/res/model/hero.model.json", "jump",
                                 [&](auto c) { gotNothing = c == nullptr; });
    ASSERT_TRUE(FramesUntil([&] { return mgr.AssetRequestCount() == 0; }));
    EXPECT_TRUE(gotNothing);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "Asset = assets/res/model/hero.model.json 加载失败"));
}

TEST_F(ResourceMgrTest, UnloadKeepsTakenAssetsAndAllowsReloading) {
    WriteUiBundle();
    const std::string name = "platform/res/view/base_res.ab";
    ASSERT_TRUE(LoadSync(name));
    ResourceMgr& mgr = ResourceMgr::Instance();
    auto texture = mgr.LoadTexture2D("res/ui/button.png");
    ASSERT_NE(texture, nullptr);

    mgr.UnloadBundle(name);
    mgr.UnloadBundle("unknown.ab");  // does nothing
    EXPECT_FALSE(mgr.IsLoaded(name));
    // The shared pointer taken before the unload keeps the texture, with all 128 elements of its
    // pixels.
    EXPECT_EQ(texture->pixels.size(), 8u * 4u * 4u);  // still alive
    // The cached name still leads to the bundle, which is why the error can name it although it is
    // unloaded.
    EXPECT_EQ(mgr.LoadTexture2D("res/ui/button.png"), nullptr);
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Error, "LoadTexture2D, bundle not find :" + name));
    // A true answer therefore means that the name is known, not that the image can be loaded now.
    EXPECT_TRUE(mgr.isExistImg("res/ui/button.png"));  // the caches stay

    ASSERT_TRUE(LoadSync(name));
    EXPECT_NE(mgr.LoadTexture2D("res/ui/button.png"), nullptr);

    ResourceMgr::Dispose();
    EXPECT_TRUE(capture_.Contains("unload ab name:" + name));
    // Instance() is asked again after Dispose, and the reference taken earlier is no longer used.
    // Unlike UnloadBundle, Dispose also empties the name caches.
    EXPECT_EQ(ResourceMgr::Instance().LoadedCount(), 0);
    EXPECT_FALSE(ResourceMgr::Instance().isExistImg("res/ui/button.png"));
}

TEST_F(ResourceMgrTest, SyncLoadOfAMissingFileFailsAndReports) {
    auto handle =
        engine::RoutineScheduler::Start(0, ResourceMgr::Instance().LoadBundle("x.ab", "/no/file"));
    ASSERT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
    EXPECT_FALSE(ResourceMgr::Instance().IsLoaded("x.ab"));
    // A load by routine reports a missing file with the same event as a queued load.
    EXPECT_EQ(events_, (std::vector<std::string>{"LoadResError:[0x2]"}));
}

TEST_F(ResourceMgrTest, DownloadAndLoadVerifiesFirst) {
    WriteUiBundle("a.ab");
    std::vector<std::string> verified;
    // The lambda is a coroutine, whose captures live in the closure and whose name is only a
    // reference. Both are used before the co_await, so nothing depends on them after it resumes.
    ResourceMgr::SetVerifySource([&](const std::string& name) -> engine::Routine {
        verified.push_back(name);
        co_await engine::NextFrame();
    });
    auto handle =
        engine::RoutineScheduler::Start(0, ResourceMgr::Instance().DownloadAndLoadBundle("a.ab"));
    ASSERT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
    EXPECT_EQ(verified, (std::vector<std::string>{"a.ab"}));
    EXPECT_TRUE(ResourceMgr::Instance().IsLoaded("a.ab"));
}

TEST_F(ResourceMgrTest, DisposeWhileASyncLoadRunsKeepsNothing) {
    WriteUiBundle("a.ab");
    auto handle = engine::RoutineScheduler::Start(0, ResourceMgr::Instance().LoadBundle("a.ab"));
    // The routine was started on the manager that is disposed here. It must still come to its end,
    // and its result must not appear in the manager used afterwards.
    ResourceMgr::Dispose();
    ASSERT_TRUE(FramesUntil([&] { return !handle.IsRunning(); }));
    EXPECT_FALSE(ResourceMgr::Instance().IsLoaded("a.ab"));
}

TEST_F(ResourceMgrTest, AnErrorInTheFrameStepDropsEveryRequest) {
    // Two more than the 21 that load at once, so the error meets both loading and waiting
    // requests.
    for (int i = 0; i < 23; ++i)
        WriteUiBundle(fmt::format("b{}.ab", i));
    ResourceMgr& mgr = ResourceMgr::Instance();
    int calls = 0;
    for (int i = 0; i < 23; ++i) {
        mgr.LoadBundleAsync(fmt::format("b{}.ab", i), [&](bool) {
            ++calls;
            throw std::runtime_error("script failed");
        });
    }
    Frame();
    EXPECT_EQ(mgr.ReadyCount(), 2);
    // Waits for the event and not for the completions, because most of those will not come.
    ASSERT_TRUE(FramesUntil([&] { return !events_.empty(); }));
    // This code differs from the "[0x2]" of a file that fails to load, so scripts can tell the two
    // apart.
    EXPECT_EQ(events_, (std::vector<std::string>{"LoadResError:[0x1]"}));
    // The first completion throws and the other 22 are dropped uncalled, so a caller cannot count
    // on its callback after such an error.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mgr.ReadyCount(), 0);
    EXPECT_EQ(mgr.LoadingCount(), 0);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "script failed"));
}

TEST_F(ResourceMgrTest, FileSystemModeUsesNoBundles) {
    WriteUiBundle("a.ab");
    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
    ResourceMgr& mgr = ResourceMgr::Instance();
    bool done = false;
    mgr.LoadBundleAsync("a.ab", [&](bool ok) { done = ok; });
    // The request reports success within the call although no bundle was loaded.
    EXPECT_TRUE(done);
    EXPECT_EQ(mgr.ReadyCount(), 0);
    auto handle = engine::RoutineScheduler::Start(0, mgr.LoadBundle("a.ab"));
    // The routine ends inside Start, without waiting for a frame.
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_FALSE(mgr.IsLoaded("a.ab"));
    bool called = false;
    mgr.LoadSpriteAsync("res/ui/button.png", [&](auto) { called = true; });
    EXPECT_EQ(mgr.LoadSprite("res/ui/button.png"), nullptr);
    // Here the callback does not run during the call, not even with nothing, unlike an unknown
    // name in bundle mode.
    EXPECT_FALSE(called);
}

// --- script archives -------------------------------------------------------------------------

std::string Int32(std::int32_t v, bool big) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Byte i holds the bits from 8 * i up and goes to place 3 - i when big. The cast to
        // unsigned keeps negative values simple: -1 gives four FF bytes.
        out[big ? 3 - i : i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    return out;
}

TEST_F(ResourceMgrTest, PackedScriptArchiveWithABadSecondEntryKeepsTheFirst) {
    // count 3; entry 1 fine; entry 2 has a name length of 0.
    std::string archive = Int32(3, false) + Int32(4, false) + "main" + Int32(6, false) + "return";
    // 4 for the count, 8 for the name and its length, 10 for the data and its length: the second
    // entry starts at 22, and that is the index the log must give.
    const std::size_t badOffset = archive.size();
    archive += Int32(0, false) + Int32(2, false) + "xx";
    WriteBundle("script/main.ab", {{"Assets/Lua/main.bytes", archive}});
    ASSERT_TRUE(LoadSync("script/main.ab"));
    ResourceMgr& mgr = ResourceMgr::Instance();
    auto script = mgr.LoadScript("main");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(*script, "return");
    // Script names are matched with their case, unlike asset paths.
    EXPECT_EQ(mgr.LoadScript("Main"), nullptr);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error,
                                  "lua文件解析错误,index:" + std::to_string(badOffset)));
    // The total is the count the archive declares, 3, not the number of entries that could be
    // read.
    EXPECT_TRUE(capture_.Contains("assets/lua/main.bytes,总文件数:3,解析文件数:1"));
}

TEST(ScriptArchive, ReadStopsAtTheFirstUnreadableField) {
    // One whole entry takes 4 + 1 + 4 + 1 = 10 bytes.
    const std::string one = Int32(1, false) + "a" + Int32(1, false) + "1";
    struct Case {
        const char* what;
        std::string bytes;
        int read;
        bool damaged;
        // The offset points at the length field that cannot be used, not at the text after it.
        // With a count of 1000000 and one entry it is 4 + 10 = 14; a bad data length after a
        // one-letter name is at 4 + 4 + 1 = 9.
        std::size_t offset;
    } cases[] = {
        {"empty", "", 0, true, 0},
        {"no entries", Int32(0, false), 0, false, 0},
        {"two entries", Int32(2, false) + one + one, 2, false, 0},
        {"count beyond the data", Int32(1000000, false) + one, 1, true, 14},
        {"negative name length", Int32(1, false) + Int32(-5, false), 0, true, 4},
        {"name past the end", Int32(1, false) + Int32(50, false) + "ab", 0, true, 4},
        {"negative data length", Int32(1, false) + Int32(1, false) + "a" + Int32(-1, false), 0,
         true, 9},
        {"data past the end", Int32(1, false) + Int32(1, false) + "a" + Int32(9, false) + "x", 0,
         true, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int sunk = 0;
        const auto result = ScriptArchive::Read(c.bytes, ScriptArchive::Endian::Little,
                                                [&](std::string, std::string) { ++sunk; });
        EXPECT_EQ(result.read, c.read);
        // The sink gets complete entries only, and gets them as they are read, so those before the
        // damage have already been delivered.
        EXPECT_EQ(sunk, c.read);
        EXPECT_EQ(result.damaged, c.damaged);
        // The offset is compared only for damaged archives, where it has a meaning.
        if (c.damaged) {
            EXPECT_EQ(result.errorOffset, c.offset);
        }
    }
}

TEST(ScriptArchive, WriteAndReadBackInBothByteOrders) {
    // The second entry's data starts with a zero byte, so its size is passed explicitly; it comes
    // back whole because the format stores lengths and does not stop at a zero.
    const std::vector<ScriptArchive::Entry> entries = {{"Assets.Modular.cfg.Item", "return 1"},
                                                       {"game.hero", std::string("\0\1", 2)}};
    for (auto endian : {ScriptArchive::Endian::Little, ScriptArchive::Endian::Big}) {
        const std::string bytes = ScriptArchive::Write(entries, endian);
        std::vector<ScriptArchive::Entry> read;
        ScriptArchive::Read(
            bytes, endian,
            [&](std::string n, std::string d) {
                read.push_back({n, d});
            },
            ScriptArchive::kConfigPrefix);
        ASSERT_EQ(read.size(), 2u);
        // The prefix is cut from a name that starts with it; "game.hero" does not, so the second
        // entry comes back unchanged.
        EXPECT_EQ(read[0].name, "cfg.Item");
        EXPECT_EQ(read[1], entries[1]);
    }
    // Big-endian count 1 read as little-endian is 16777216 entries: stops at the data's end.
    const auto wrong =
        ScriptArchive::Read(ScriptArchive::Write(entries, ScriptArchive::Endian::Big),
                            ScriptArchive::Endian::Little, {});
    EXPECT_TRUE(wrong.damaged);
}

TEST_F(ResourceMgrTest, ConfigArchiveIsBigEndianWithThePrefixRemoved) {
    // The path is joined without a separator, so dir_.str() has to end in one, as it must in
    // BundlePath().
    const std::string path = dir_.str() + "writable/3.bytes";
    ResourceMgr& mgr = ResourceMgr::Instance();
    // The file does not exist yet: the call only logs that and returns.
    mgr.cacheConfigEntity(path);
    EXPECT_TRUE(capture_.Contains("后台配置文件不存在"));

    fs::create_directories(dir_.path() / "writable");
    // 31 is the length of the full name: 15 for "Assets.Modular." and 16 for "ItemConfigEntity".
    std::string archive = Int32(2, true) + Int32(31, true) + "Assets.Modular.ItemConfigEntity" +
                          Int32(8, true) + "return 1";
    // 4 + 4 + 31 + 4 + 8 = 51, the place of the length of -1 that ends the reading.
    const std::size_t badOffset = archive.size();
    archive += Int32(-1, true);
    dir_.Write("writable/3.bytes", archive);
    // The same path works now, so the earlier miss was not remembered.
    mgr.cacheConfigEntity(path);
    // The script is found under its name without the prefix, and the entry before the damage stays
    // usable.
    auto script = mgr.LoadScript("ItemConfigEntity");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(*script, "return 1");
    EXPECT_TRUE(capture_.Contains("lua文件解析错误,index:" + std::to_string(badOffset)));
    EXPECT_TRUE(capture_.Contains(path + ",总文件数:2,解析文件数:1"));
}

// --- AbObject --------------------------------------------------------------------------------

TEST_F(ResourceMgrTest, AbObjectBookkeeping) {
    host::AbObject object;
    object.Name = "ui.ab";
    object.Length = 1536;
    EXPECT_EQ(object.Load("x"), nullptr);  // no bundle
    object.Retain("panel");
    object.Retain("panel");
    object.Retain("shop");
    object.Release("panel");
    object.Release("nobody");
    object.Used();
    object.AddDependency("base.ab");
    // Three retains less one release leave 2. Releasing "panel" once takes back one of its two
    // retains, so it stays in the list; the unknown "nobody" changes nothing and gives a warning.
    EXPECT_EQ(object.ReferenceCount, 2);
    EXPECT_EQ(object.ReferenceList, (std::vector<std::string>{"panel", "shop"}));
    EXPECT_TRUE(object.IsLoadDependency);
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Warning, "ui.ab not exists referenceName[nobody]"));
    // The argument is the width for the name: "ui.ab" has 5 characters, so 8 - 5 = 3 spaces join
    // the 3 fixed ones before "Length". 1536 bytes are 1536 / 1024 = 1.50KB.
    EXPECT_EQ(object.ToString(8),
              "Use:1, \tReference:2, \tName:ui.ab,      Length:1.50KB, \t[panel,shop,] \n");
    host::AbObject empty;
    // With no references the bracketed list is left out altogether, and a length of 0 is printed
    // in bytes.
    EXPECT_EQ(empty.ToString(0), "Use:0, \tReference:0, \tName:,   Length:0B, \t \n");
}

}  // namespace
