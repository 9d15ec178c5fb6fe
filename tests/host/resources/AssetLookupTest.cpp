// The cached asset loads when the cache names no bundle for a key: every form gives nothing,
// the asynchronous forms call their completion with nothing, and each log line names what was
// asked for (the bundle when the cache has one, the asset key otherwise).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/base/Log.h"
#include "host/core/GameMgr.h"
#include "host/resources/ResourceMgr.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::ResourceMgr;

class AssetLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir_, {});
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }

    testing_support::TempDir dir_;
    engine::LogCapture capture_;
};

TEST_F(AssetLookupTest, AnUncachedKeyGivesNothingAndIsNamedInTheLog) {
    ResourceMgr& mgr = ResourceMgr::Instance();
    int nothing = 0;
    auto none = [&nothing](auto asset) { nothing += asset == nullptr; };
    const struct {
        std::function<bool()> load;  // true when the synchronous form gave nothing
        std::function<void()> loadAsync;
        const char* line;
        const char* asyncLine;
    } cases[] = {
        {[&] { return mgr.LoadPrefab("Res/UI/Gone.prefab") == nullptr; },
         [&] { mgr.LoadPrefabAsync("Res/UI/Gone.prefab", none); },
         "LoadPrefab, bundle not find :res/ui/gone.prefab",
         "LoadPrefabAsync, bundle not find :res/ui/gone.prefab"},
        {[&] { return mgr.LoadSprite("Res/Gone.png") == nullptr; },
         [&] { mgr.LoadSpriteAsync("Res/Gone.png", none); },
         "LoadSprite, bundle not find :,image:assets/res/gone.png",
         "LoadSpriteAsync, bundle not find :,image:assets/res/gone.png"},
        {[&] { return mgr.LoadTexture2D("Res/Gone.png") == nullptr; },
         [&] { mgr.LoadTexture2DAsync("Res/Gone.png", none); },
         "LoadTexture2D, bundle not find :assets/res/gone.png",
         "LoadTexture2DAsync, bundle not find :assets/res/gone.png"},
        {[&] { return mgr.LoadAudioClip("Assets/Res/Gone.wav") == nullptr; },
         [&] { mgr.LoadAudioClipAsync("Assets/Res/Gone.wav", none); },
         "LoadAudioClip, bundle not find :assets/res/gone.wav",
         "LoadAudioClipAsync, bundle not find :assets/res/gone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(c.load());
        const int before = nothing;
        c.loadAsync();
        EXPECT_EQ(nothing, before + 1);
        EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, c.line));
        EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, c.asyncLine));
    }
    EXPECT_EQ(mgr.AssetRequestCount(), 0);
}

}  // namespace
