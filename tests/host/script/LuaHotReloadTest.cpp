#include "host/script/LuaHotReload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/PlatformInfo.h"
#include "host/core/GameMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptEventHook.h"
#include "host/script/LuaMgr.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace {

using engine::LogSeverity;
using host::GameMgr;
using host::LuaHotReload;
using host::LuaMgr;

// The loose-file run mode with the search path A/, a main script that requires the module
// "game.rules" and records every onHotReload call with the module's new value, and a watcher
// on the search paths. Time is passed to Poll by hand.
class LuaHotReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        host::_l::isPrint = true;
        engine::PlatformInfo::SetFolders(dir_.str() + "data", dir_.str() + "data/StreamingAssets",
                                         dir_.str() + "writable");
        std::filesystem::create_directories(dir_ / "writable");
        host::FileUtils::Dispose();
        host::SingleLogMgr::Dispose();
        host::ResourceMgr::Dispose();
        GameMgr::DropInstance();
        GameMgr::SetEntranceSource([] { return std::string(); });
        GameMgr::Instance().SearchPaths = {dir_.str() + "A/"};
        GameMgr::RunModeData().ResourceMode = "FileSystem";
        GameMgr::RunModeData().ConfigType = "Local";
        dir_.Write("A/main.lua", R"lua(
            reloads = ""
            rules = require "game.rules"
            function appInit() end
            function onHotReload(name)
                reloads = reloads .. "[" .. name .. "=" .. tostring(require(name).v) .. "]"
            end
        )lua");
        Rules("return {v = 1}");
        LuaMgr::Instance().Init();
        std::string error;
        ASSERT_TRUE(watcher_.Start([] { return GameMgr::Instance().SearchPaths; }, error)) << error;
    }
    void TearDown() override {
        if (LuaMgr::HasInstance()) {
            if (LuaMgr::Instance().getObj() != nullptr) {
                LuaMgr::Instance().DisposeLua();
                app_.Step(1, 0.5f);
            }
            if (LuaMgr::HasInstance()) LuaMgr::Instance().Dispose();
        }
        host::ScriptEventHook::Set({});
        for (int i = 0; i < static_cast<int>(host::TeardownStep::Count); ++i)
            GameMgr::SetTeardownStep(static_cast<host::TeardownStep>(i), {});
        host::ResourceMgr::Dispose();
        GameMgr::DropInstance();
        GameMgr::SetEntranceSource({});
        host::FileUtils::Dispose();
        host::SingleLogMgr::Dispose();
        host::_l::isPrint = false;
        engine::Log::SetConsole(true);
    }

    void Rules(const std::string& lua) { dir_.Write("A/game/rules.lua", lua); }
    std::string Eval(const std::string& lua) {
        auto r = LuaMgr::Instance().Env()->DoString(lua);
        EXPECT_TRUE(r.ok) << r.error;
        return r.results.empty() ? "" : r.results[0].AsString();
    }
    std::string Current() { return Eval("return tostring(package.loaded['game.rules'].v)"); }
    // Polls at `now` and once more after the events have settled; the modules reloaded.
    int Settle(double now) { return watcher_.Poll(now) + watcher_.Poll(now + 1.0); }

    testing_support::TempDir dir_;
    engine::App app_;
    engine::LogCapture log_;
    LuaHotReload watcher_;
};

TEST_F(LuaHotReloadTest, ChangedModuleIsRequiredAgainAndOnHotReloadCalled) {
    Rules("return {v = 2}");
    EXPECT_EQ(watcher_.Poll(0.0), 0);  // not settled yet
    EXPECT_EQ(watcher_.Poll(0.1), 0);
    EXPECT_EQ(watcher_.Poll(1.0), 1);
    EXPECT_EQ(Current(), "2");
    EXPECT_EQ(Eval("return reloads"), "[game.rules=2]");
    // The module loader serves the new bytes, not the cached old ones.
    EXPECT_EQ(LuaMgr::Instance().luaLoader("game.rules").value_or("?"), "return {v = 2}");
}

TEST_F(LuaHotReloadTest, BurstOfWritesReloadsOnceWithTheLastContent) {
    int reloads = 0;
    for (int i = 0; i < 5; ++i) {
        Rules("return {v = " + std::to_string(10 + i) + "}");
        reloads += watcher_.Poll(0.05 * i);
    }
    reloads += watcher_.Poll(1.0) + watcher_.Poll(2.0);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(Current(), "14");
    EXPECT_EQ(Eval("return reloads"), "[game.rules=14]");
}

TEST_F(LuaHotReloadTest, ModuleThatFailsKeepsThePreviousOneAndLogsTheTraceback) {
    struct Case {
        const char* lua;
        const char* logged;
    };
    for (const Case& c : {Case{"return {v = ", "unexpected symbol"},
                          Case{"error('broken rules')", "broken rules"}}) {
        SCOPED_TRACE(c.lua);
        log_.Clear();
        Rules(c.lua);
        EXPECT_EQ(Settle(0.0), 0);
        EXPECT_EQ(Current(), "1");
        EXPECT_TRUE(log_.Contains(LogSeverity::Error, "game.rules failed to load"));
        EXPECT_TRUE(log_.Contains(LogSeverity::Error, c.logged));
        EXPECT_TRUE(log_.Contains(LogSeverity::Error, "stack traceback"));
    }
    EXPECT_EQ(Eval("return reloads"), "");
    // The next good save is read afresh.
    Rules("return {v = 3}");
    EXPECT_EQ(Settle(5.0), 1);
    EXPECT_EQ(Current(), "3");
}

TEST_F(LuaHotReloadTest, GoneFilesAndFoldersAreReportedAndTheRunGoesOn) {
    // A module deleted (or renamed away) stays loaded.
    std::filesystem::rename(dir_ / "A/game/rules.lua", dir_ / "A/game/renamed.lua");
    EXPECT_EQ(Settle(0.0), 0);
    EXPECT_EQ(Current(), "1");
    EXPECT_TRUE(log_.Contains(LogSeverity::Error, "the file of module game.rules is gone"));
    // A file that no script required is left for its first require.
    dir_.Write("A/game/unused.lua", "return {}");
    EXPECT_EQ(Settle(2.0), 0);
    EXPECT_EQ(Eval("return tostring(package.loaded['game.unused'])"), "nil");
    // The watched folder goes, comes back and is watched again.
    std::filesystem::remove_all(dir_ / "A/game");
    EXPECT_EQ(Settle(4.0), 0);
    EXPECT_TRUE(log_.Contains(LogSeverity::Error, "was removed or moved"));
    Rules("return {v = 4}");
    watcher_.Poll(6.0);  // watches the new folder; its first write came before the watch
    Rules("return {v = 5}");
    EXPECT_EQ(Settle(7.0), 1);
    EXPECT_EQ(Current(), "5");
}

}  // namespace
