/*
 * Puts the host's singletons into a known state before a test body and takes them down after it.
 * SetUp points the platform folders, the asset resolver and the script search path into dir_ but
 * leaves Lua unstarted, so a test can first write modules with Script and templates with Template,
 * then call Start. After that Eval drives the Lua side, and Count reads what the run left in the
 * captured log. A derived fixture calls this SetUp before its own work and this TearDown after its
 * own.
 */
#pragma once
// A running Lua manager for binding tests: a fresh application on the virtual clock, folder
// roots under a temporary folder, the loose-file run mode with the module folder A/ and object
// templates in data/Templates/<name>.json (found by the loose resolver, as a loose project's).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/App.h"
#include "engine/asset/LooseAssetResolver.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "host/core/GameMgr.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ObjectPool.h"
#include "host/resources/ResourceMgr.h"
#include "host/resources/ScriptEventHook.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaMgr.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace testing_support {

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        host::_l::isPrint = true;
        engine::PlatformInfo::SetFolders(dir_.str() + "data", dir_.str() + "data/StreamingAssets",
                                         dir_.str() + "writable");
        std::filesystem::create_directories(dir_ / "writable");
        std::filesystem::create_directories(dir_ / "data/Templates");
        engine::SceneData::SetAssetResolver(engine::MakeLooseAssetResolver(dir_.str() + "data/"));
        host::FileUtils::Dispose();
        host::SingleLogMgr::Dispose();
        host::ResourceMgr::Dispose();
        // The old manager goes before the settings below are made, since SearchPaths belongs to
        // the instance and would be lost with it.
        host::GameMgr::DropInstance();
        host::GameMgr::SetEntranceSource([] { return std::string(); });
        host::GameMgr::Instance().SearchPaths = {dir_.str() + "A/"};
        host::GameMgr::RunModeData().ResourceMode = "FileSystem";
        host::GameMgr::RunModeData().ConfigType = "Local";
        host::RegisterScriptComponents();
        // An existing main.lua is kept, so a derived fixture may write its own before it calls
        // this SetUp.
        if (!std::filesystem::exists(dir_ / "A/main.lua")) dir_.Write("A/main.lua", "");
    }
    void TearDown() override {
        host::ObjectPool::ReleaseAll();
        if (host::LuaMgr::HasInstance()) {
            if (host::LuaMgr::Instance().getObj() != nullptr) {
                host::LuaMgr::Instance().DisposeLua();
                app_.Step(1, 0.5f);
            }
            // Asked a second time because the disposal and the frame above may already have
            // removed the manager.
            if (host::LuaMgr::HasInstance()) host::LuaMgr::Instance().Dispose();
        }
        engine::World::DestroyAll();
        host::LuaMgr::SetStateSetup({});
        host::ScriptEventHook::Set({});
        // Count serves as the end mark of the enum. Every step gets an empty function, so a hook
        // installed by one test cannot run in the next.
        for (int i = 0; i < static_cast<int>(host::TeardownStep::Count); ++i)
            host::GameMgr::SetTeardownStep(static_cast<host::TeardownStep>(i), {});
        host::ResourceMgr::Dispose();
        host::GameMgr::DropInstance();
        host::GameMgr::SetEntranceSource({});
        host::FileUtils::Dispose();
        host::SingleLogMgr::Dispose();
        engine::SceneData::SetAssetResolver({});
        host::_l::isPrint = false;
        engine::Log::SetConsole(true);
    }

    void Start() { host::LuaMgr::Instance().Init(); }
    engine::LuaState& Lua() { return *host::LuaMgr::Instance().Env(); }
    // Runs `lua` in the manager's state and returns its first result (the test fails on error).
    engine::LuaValue Eval(const std::string& lua) {
        auto r = Lua().DoString(lua);
        EXPECT_TRUE(r.ok) << r.error;
        // A failed chunk marks the test but does not stop it, as gtest's ASSERT macros need a void
        // function. A chunk without results gives a default LuaValue.
        return r.results.empty() ? engine::LuaValue() : r.results[0];
    }
    // Counts log lines, not occurrences: a line that holds the fragment twice adds one.
    int Count(const std::string& fragment) const {
        int n = 0;
        for (const auto& line : log_.Lines())
            n += line.text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }
    void Script(const std::string& path, const std::string& lua) { dir_.Write("A/" + path, lua); }
    void Template(const std::string& name, const std::string& json) {
        dir_.Write("data/Templates/" + name + ".json", json);
    }

    // Members are destroyed in reverse order, so the folder outlives the application and the log
    // capture.
    TempDir dir_;
    engine::App app_;
    engine::LogCapture log_;
};

}  // namespace testing_support
