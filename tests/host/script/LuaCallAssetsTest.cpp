/*
 * Exercises the script API's asset operations: building file URIs, loading a texture from a local
 * file and loading a list of bundles. The fixture starts the script host and gives GameMgr a
 * SceneRunner before each test body. The loading tests begin work from Lua, let the callbacks
 * record their outcome in Lua globals, step frames, and then read those globals back.
 */
#include "host/script/LuaCallAssets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/asset/Asset.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/net/script/UpdateListener.h"
#include "host/resources/ScriptEventHook.h"
#include "host/script/ScriptFixture.h"
#include "host/util/FileUtils.h"

namespace {

using host::LuaCallAssets;

class LuaCallAssetsTest : public testing_support::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        auto* runner = engine::GameObject::Create("Runner");
        host::GameMgr::Instance().SceneRunner = runner->AddComponent<host::UpdateListener>();
    }
    // Steps frames until `lua` is true (the file loads on a worker) or about five seconds pass.
    bool StepUntil(const std::string& lua) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            app_.Step(1, 0.02f);
            if (Eval("return " + lua).AsBool()) return true;
            // Frames pass almost instantly while the worker needs real time, so without the pause
            // this loop would spin at full speed against the loader.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(LuaCallAssetsTest, FileUrisEncodeSpacesAndNonAsciiNames) {
    // Slashes stay as separators. The character 卡 is three bytes in UTF-8, and each byte gets its
    // own escape.
    EXPECT_EQ(LuaCallAssets::FileUri("/tmp/a b/卡.png"), "file:///tmp/a%20b/%E5%8D%A1.png");
    // The path is normalised first: "./" drops out and "y/.." cancels, giving /x/z%.png. Then the
    // literal percent sign becomes %25.
    EXPECT_EQ(LuaCallAssets::FileUri("/x/./y/../z%.png"), "file:///x/z%25.png");
}

TEST_F(LuaCallAssetsTest, LocalTexturesLoadThroughSpacesAndMissingFilesFail) {
    auto texture = engine::Texture2D::Create(3, 2);
    // Only (1, 1) is set, so a load that mirrored the rows would read (1, 0), which the test never
    // colours.
    texture->SetPixel(1, 1, engine::Color{1, 0, 0, 1});
    texture->Apply();
    const std::string path = dir_.str() + "my pictures/卡片.png";
    std::filesystem::create_directories(dir_ / "my pictures");
    ASSERT_TRUE(host::FileUtils::Instance().SaveTextureToFile(*texture, path));

    Lua().SetGlobal("path", path);
    Lua().SetGlobal("missing", dir_.str() + "no such.png");
    Eval(R"(
        LuaCall.LoadTextureFromLocalFile(path, function(uri, t) got = {uri = uri, w = t.width,
            h = t.height, red = t:GetPixel(1, 1).r} end)
        LuaCall.LoadTextureFromLocalFile(missing, function() okMissing = true end,
            function() failed = true end)
        LuaCall.LoadTextureFromLocalFile(missing, function() okMissing = true end))");
    ASSERT_TRUE(StepUntil("got ~= nil and failed == true"));
    EXPECT_EQ(Eval("return got.w * 10 + got.h").AsInt(), 32);
    EXPECT_EQ(Eval("return got.red").AsNumber(), 1.0);
    EXPECT_NE(Eval("return got.uri").AsString().find("my%20pictures"), std::string::npos);
    // The wait above does not cover the third load, which has no failure callback. These extra
    // frames give a wrong success call time to show up.
    app_.Step(3, 0.02f);
    EXPECT_FALSE(Eval("return okMissing == true").AsBool());
    EXPECT_EQ(Count("LoadTextureFromLocalFile file file://"), 3);
}

TEST_F(LuaCallAssetsTest, BundleLoadsOfAnEmptyListFinishAndOfAnUnknownBundleReportTheError) {
    std::vector<std::string> events;
    host::ScriptEventHook::Set([&](const std::string& fun, const host::ScriptEventHook::Fields&) {
        events.push_back(fun);
    });
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";  // bundles and their manifest
    Eval(R"(finishedEmpty = 0
            LuaCall.LoadBundlesAsync({}, function() end, function() finishedEmpty = finishedEmpty + 1 end)
            LuaCall.LoadBundlesAsync({"nosuch.ab"}, function() progressed = true end,
                function() finishedUnknown = true end))");
    app_.Step(5, 0.02f);
    EXPECT_EQ(Eval("return finishedEmpty").AsInt(), 1);
    EXPECT_FALSE(Eval("return progressed or finishedUnknown or false").AsBool());
    // The empty list must not report an error, so the single event belongs to the unknown bundle.
    EXPECT_EQ(std::count(events.begin(), events.end(), "abDownloadError"), 1);
}

}  // namespace
