/*
 * Creates the one application manager on demand, picks its run mode, and offers scene loading,
 * routine starting and ordered teardown to the rest of the host. The manager, run mode, entrance
 * source and teardown table are function-local statics, so the last three exist without a manager
 * and outlive a dropped one. Instance() builds the manager, whose constructor selects the run
 * mode, and then hands the lower layers callbacks that read both.
 */
#include "host/core/GameMgr.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/scene/SceneManager.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"
#include "host/platform/WinPlatform.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

std::unique_ptr<GameMgr>& Slot() {
    static std::unique_ptr<GameMgr> instance;
    return instance;
}

host::RunModeData& RunMode() {
    static host::RunModeData data;
    return data;
}

std::function<std::string()>& EntranceSource() {
    static std::function<std::string()> source;
    return source;
}

using TeardownTable =
    std::array<std::function<void()>, static_cast<std::size_t>(TeardownStep::Count)>;
TeardownTable& Steps() {
    static TeardownTable steps;
    return steps;
}

// Library/runMode.dat under the process's current folder, with "/" separators.
std::string RunModeFilePath() {
    std::error_code ec;
    std::string current = std::filesystem::absolute(".", ec).lexically_normal().string();
    std::replace(current.begin(), current.end(), '\\', '/');
    // The normalised form of "." keeps a trailing slash, so "/app/" is cut to "/app" and the
    // result is "/app/Library/runMode.dat".
    while (current.size() > 1 && current.back() == '/')
        current.pop_back();
    return current + "/Library/runMode.dat";
}

}  // namespace

GameMgr& GameMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // The slot is still empty while the constructor runs, so a call to Instance() from inside
        // it would start building another manager. SelectRunMode therefore works on RunMode()
        // directly.
        slot.reset(new GameMgr());
        // The lookups of FileUtils and the platform's desktop answers read the run mode and the
        // search paths here; they sit below the core and are handed these sources.
        FileUtils::SetLookupSource({[] { return Instance().SearchPaths; },
                                    [] { return RunMode().ResourceMode == "VirtualSystem"; }});
        WinPlatform::SetRunModeSource([]() -> std::optional<WinPlatform::RunModeIds> {
            return WinPlatform::RunModeIds{RunMode().DeviceId, RunMode().GameTag};
        });
    }
    return *slot;
}

// The sources are emptied too, because the search path callback calls Instance() and would bring a
// new manager to life. The run mode and the teardown table keep their content until the next
// constructor resets the one and refills its own step in the other.
void GameMgr::DropInstance() {
    Slot().reset();
    FileUtils::SetLookupSource({});
    WinPlatform::SetRunModeSource({});
}

host::RunModeData& GameMgr::RunModeData() {
    return RunMode();
}

void GameMgr::SetEntranceSource(std::function<std::string()> source) {
    EntranceSource() = std::move(source);
}

GameMgr::GameMgr() {
    SelectRunMode();
    // The desktop host plays the desktop editor's role, which reports the Android code.
    Platform = 2;
    SetTeardownStep(TeardownStep::FileCaches, [] { FileUtils::Instance().clearFilePath(); });
}

void GameMgr::SelectRunMode() {
    // Starting from a new record means that each early return below leaves the plain defaults, not
    // values from an earlier manager.
    RunMode() = host::RunModeData();
    const auto& source = EntranceSource();
    const std::string entrance = source ? source() : PlatformUtil::Instance().getEntrance();
    if (!entrance.empty()) {
        engine::Log::Error("PlatformUtil.Instance.getEntrance():" + entrance);
        return;
    }
    const std::string path = RunModeFilePath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    engine::Log::Info("read setRunMode:" + text);
    if (text.empty()) return;
    RunMode() = host::RunModeData::FromJson(text).value_or(host::RunModeData());
}

void GameMgr::InitSearchPath() {
    const std::string candidate = RunMode().ResourceMode == "VirtualSystem"
                                      ? FileUtils::Instance().WritablePath()
                                      : FileUtils::Instance().DataPath() + "Modular/";
    // The base folder goes to the end, so folders put in by InsertSearchPath keep their
    // precedence. A second call finds the entry and only logs the list again.
    if (std::find(SearchPaths.begin(), SearchPaths.end(), candidate) == SearchPaths.end()) {
        SearchPaths.push_back(candidate);
    }
    for (const std::string& path : SearchPaths)
        _l::l("search path:" + path);
}

void GameMgr::InsertSearchPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    // The folder inserted last ends up first: "D:\x\" gives "D:/x/StreamingAssets/", then
    // "D:/x/Modular/", then the older entries. Erasing before inserting moves a known folder to
    // the front instead of listing it twice.
    for (const std::string& folder : {path + "Modular/", path + "StreamingAssets/"}) {
        SearchPaths.erase(std::remove(SearchPaths.begin(), SearchPaths.end(), folder),
                          SearchPaths.end());
        SearchPaths.insert(SearchPaths.begin(), folder);
    }
}

bool GameMgr::RunnerAlive(const char* operation) const {
    if (SceneRunner) return true;
    _l::e("GameMgr.{0}: the scene component is destroyed", operation);
    return false;
}

engine::RoutineHandle GameMgr::StartRoutine(engine::Routine routine, std::string name) {
    if (!RunnerAlive("StartRoutine")) return {};
    return SceneRunner->StartRoutine(std::move(routine), std::move(name));
}

void GameMgr::StopRoutine(engine::RoutineHandle routine) {
    if (RunnerAlive("StopRoutine")) SceneRunner->StopRoutine(routine);
}

void GameMgr::StopRoutine(const std::string& name) {
    if (RunnerAlive("StopRoutine")) SceneRunner->StopRoutine(name);
}

void GameMgr::StopAllRoutines() {
    if (RunnerAlive("StopAllRoutines")) SceneRunner->StopAllRoutines();
}

// The parameters are taken by value because they live in the coroutine's frame across the frame
// waits; references could dangle after the caller returns.
engine::Routine GameMgr::LoadScene(std::string sceneName, std::function<void(float)> progress,
                                   std::function<void()> finish) {
    auto operation = engine::SceneManager::LoadSceneAsync(sceneName);
    operation->SetAllowSceneActivation(false);
    for (;;) {
        if (operation->isDone()) {
            if (operation->failed()) _l::e("LoadScene " + sceneName + ": " + operation->error());
            co_return;
        }
        if (progress) progress(operation->progress());
        // With progress readings of 0.4 and 0.9 the callback receives 0.4, 0.9 and 1. The finish
        // callback runs before activation is allowed, so it can still prepare for the switch, and
        // the routine ends without waiting for the activation itself.
        if (operation->progress() >= 0.9f) {
            if (progress) progress(1.0f);
            if (finish) finish();
            operation->SetAllowSceneActivation(true);
            _l::time("scene", "finished load");
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void GameMgr::SetTeardownStep(TeardownStep step, std::function<void()> action) {
    // Count is the table's size, so using it as an index would write one past the last element.
    if (step == TeardownStep::Count) return;
    Steps()[static_cast<std::size_t>(step)] = std::move(action);
}

void GameMgr::Dispose() {
    _l::l("Dispose in GameMgr");
    // Because the loop runs on a copy, a step set during the pass takes effect at the next
    // Dispose. Steps are not cleared after running, so a further Dispose runs them again.
    const TeardownTable steps = Steps();  // a step may refill the table
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i]) continue;
        try {
            steps[i]();
        } catch (const std::exception& ex) {
            _l::e("Dispose {0} failed: {1}", TeardownStepName(static_cast<TeardownStep>(i)),
                  ex.what());
        } catch (...) {
            _l::e("Dispose {0} failed", TeardownStepName(static_cast<TeardownStep>(i)));
        }
    }
}

}  // namespace host
