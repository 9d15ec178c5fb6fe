#pragma once
// GameMgr: the process-wide application manager. It knows the run mode in force, the ordered
// search paths for loose files, the platform code, the build stamp of the installed package,
// the start-up scene's component that runs frame routines for host objects that are not
// components themselves, and the order in which the managers are torn down.
//
// The run mode is chosen when the manager is created: the defaults, unless the platform reports
// no entrance and Library/runMode.dat under the process's current folder holds a JSON object
// (keys present overwrite the defaults; text that does not map leaves the defaults).
//
// Created on first use and never replaced: Dispose tears the managers down but keeps the
// manager (run mode, search paths, platform code, build stamp and current scene name survive a
// restart). DropInstance exists for tests only.
//
// NOT thread safe: main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "host/core/RunModeData.h"
#include "host/core/Teardown.h"

namespace host {

class GameMgr {
public:
    static GameMgr& Instance();
    // Tests only: forgets the manager; the next Instance() chooses the run mode again.
    static void DropInstance();

    // Where the run-mode selection reads the platform's entrance (default: the platform
    // bridge's getEntrance). For tests and embedders; set before the first Instance().
    static void SetEntranceSource(std::function<std::string()> source);

    // The run mode in force (replaced as a whole only by the selection at creation).
    static host::RunModeData& RunModeData();

    engine::Ref<engine::Component> SceneRunner;
    engine::Ref<engine::Component> LogViewer;
    // yyyyMMddHHmmssfff of the installed package; emptied when unknown.
    std::string BuildTicks = "20190812101059123";
    // 1 iOS, 2 Android and the desktop host, 3 other platforms.
    int Platform = 2;
    std::string CurrentUIScene;
    // Folders ending in "/", in lookup order.
    std::vector<std::string> SearchPaths;

    // Appends the base search path (the writable folder in the bundle mode, otherwise the data
    // folder + "Modular/") unless present, then logs "search path:" + each entry.
    void InitSearchPath();
    // Puts `path` + "StreamingAssets/" and `path` + "Modular/" at the front (each once). "\" in
    // `path` becomes "/"; the caller supplies the trailing "/".
    void InsertSearchPath(std::string path);

    // Frame routines on SceneRunner. When it is gone they log an error and do nothing (an
    // invalid handle for StartRoutine).
    engine::RoutineHandle StartRoutine(engine::Routine routine, std::string name = {});
    template <typename F>
    requires std::is_invocable_r_v < engine::Routine, std::decay_t<F>
    & > engine::RoutineHandle StartRoutine(F&& factory, std::string name = {}) {
        if (!RunnerAlive("StartRoutine")) return {};
        return SceneRunner->StartRoutine(std::forward<F>(factory), std::move(name));
    }
    void StopRoutine(engine::RoutineHandle routine);
    void StopRoutine(const std::string& name);
    void StopAllRoutines();

    // A routine that loads `sceneName` asynchronously with activation held back, reports the
    // progress each frame, and at 0.9 reports 1, calls `finish`, allows the activation and logs
    // the time mark "finished load" under "scene". A failed load is logged and ends the routine
    // without `finish`.
    static engine::Routine LoadScene(std::string sceneName, std::function<void(float)> progress,
                                     std::function<void()> finish);

    // Fills a teardown step (replacing an earlier one); an empty function clears it.
    static void SetTeardownStep(TeardownStep step, std::function<void()> action);
    // Logs "Dispose in GameMgr", then runs the filled steps in their fixed order. A step that
    // throws is logged and the next one still runs.
    void Dispose();

    GameMgr(const GameMgr&) = delete;
    GameMgr& operator=(const GameMgr&) = delete;

private:
    GameMgr();
    void SelectRunMode();
    bool RunnerAlive(const char* operation) const;
};

}  // namespace host
