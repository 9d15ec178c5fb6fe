#pragma once
// A fresh application on the virtual clock with the host's scene components registered, fresh
// folder roots under a temporary folder, the run mode FileSystem with the search path A/ (where
// Main() writes main.lua), and the log captured with printing on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/scene/SceneManager.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/LogSender.h"
#include "host/logging/SingleLogMgr.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"
#include "host/scenes/LoadingScene.h"
#include "host/scenes/ReloadingScene.h"
#include "host/scenes/SceneFlow.h"
#include "host/scenes/UpgradeScene.h"
#include "host/script/LuaMgr.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace scenes_test {

// Records every host event as "funName:data" (or "funName:focus,hideTime" for appFocus) and
// the arguments of "main" and "loadingScene".
constexpr const char* kRecordingMain = R"lua(
    events = {}
    started = {}
    function main(t) started[#started + 1] = "main(" .. t .. ")" end
    function loadingScene(t) started[#started + 1] = "loadingScene(" .. t .. ")" end
    function CSCallLuaFun(t)
        if t.funName == "appFocus" then
            events[#events + 1] = "appFocus:" .. tostring(t.focus) .. "," .. tostring(t.hideTime)
        else
            events[#events + 1] = t.funName .. ":" .. tostring(t.data)
        end
    end
)lua";

class ScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(
            dir_, {"data", "data/StreamingAssets", "writable", {"writable"}});
        testing_support::HostSandbox::FreshGameMgr([] { return std::string(); });
        host::GameMgr::Instance().SearchPaths = {dir_.str() + "A/"};
        host::GameMgr::RunModeData().ResourceMode = "FileSystem";
        host::GameMgr::RunModeData().Entrance = "Local";
        host::LoadingScene::ResetStatics();
        host::ReloadingScene::NextScene = "LoginScene";
        engine::SceneManager::ClearSources();
        host::SceneFlow::Register();
        // The start-up scenes start the log monitor sender: no test reaches a monitor it did not
        // start (the built-in desktop default names port 7001).
        host::Settings::Parse(R"([monitor]
desktop_default = '{"ip":"127.0.0.1","port":0}')",
                              "scenes test");
        Main(kRecordingMain);
    }
    void TearDown() override {
        host::UpgradeScene::SetReleaseSource({});
        host::LogSender::Dispose();
        if (host::LuaMgr::HasInstance()) {
            if (host::LuaMgr::Instance().getObj() != nullptr) {
                host::LuaMgr::Instance().DisposeLua();
                app_.Step(1, 0.5f);
            }
            if (host::LuaMgr::HasInstance()) host::LuaMgr::Instance().Dispose();
        }
        host::LoadingScene::ResetStatics();
        testing_support::HostSandbox::Leave();
        host::Settings::Reset();
    }

    void Main(const std::string& lua) { dir_.Write("A/main.lua", lua); }
    // A scene file "<name>.json" with one object `objectName` carrying `componentsJson`.
    void Scene(const std::string& name, const std::string& objectName,
               const std::string& componentsJson = "[]") {
        dir_.Write("scenes/" + name + ".json", R"({"objects": [{"name": ")" + objectName +
                                                   R"(", "components": )" + componentsJson + "}]}");
        engine::SceneManager::RegisterSceneFile(name,
                                                (dir_ / ("scenes/" + name + ".json")).string());
    }
    engine::LuaValue Eval(const std::string& lua) {
        auto r = host::LuaMgr::Instance().Env()->DoString(lua);
        EXPECT_TRUE(r.ok) << r.error;
        return r.results.empty() ? engine::LuaValue() : r.results[0];
    }
    // The Lua array `name` joined with "|".
    std::string Joined(const std::string& name) {
        return Eval("return table.concat(" + name + ", '|')").AsString();
    }
    // The captured lines containing `fragment`, in order, joined with "|".
    std::string LinesWith(const std::string& fragment) {
        std::string out;
        for (const auto& line : log_.Lines()) {
            if (line.text.find(fragment) == std::string::npos) continue;
            if (!out.empty()) out += "|";
            out += line.text;
        }
        return out;
    }

    testing_support::TempDir dir_;
    engine::App app_;
    engine::LogCapture log_;
};

}  // namespace scenes_test
