#pragma once
// ScriptRunner: runs Lua test files inside a real Lua manager state (LuaMgr) with the host
// classes registered, on the engine's virtual clock.
//
// Each file gets a fresh state: LuaMgr::Init (the project's main module when there is one; a
// missing main module is an empty one), then the file as a chunk named "@<file>", then
// DisposeLua and one frame, which destroys the proxy and tears the state down. The scripts see
// two extra globals:
//   step(n)              advances n frames (default 1) of `dt` seconds on the virtual clock;
//                        not allowed while a frame runs (from a callback of the host)
//   check(cond, msg)     records an assertion; a failed one prints "FAIL <file>:<line>: msg"
// and a default "appInit" that does nothing (the main module may define its own).
//
// Every Lua error (in the file, in the main module, in a callback the host calls) prints
// "ERROR <message with traceback>" and counts as a failure. RunScripts returns the totals.
//
// Content: a built project (its packaged folder holds constRes.dat) runs in the packaged-content
// mode (StreamingAssetsSystem): before each file the package manifest is read and every packaged
// bundle loads, as at start-up. A loose project has its assets found through the loose-file
// resolver. Otherwise the resource mode is "FileSystem" (see below).
//
// Folders: the project's DIR/HostClient/Assets is the data folder (its StreamingAssets the
// packaged folder; without a project, an empty one in the temporary folder); the writable folder
// and the preference store live in a fresh temporary folder, removed at the end. The resource
// mode is "FileSystem": modules are found in the --lua-path folders, then the file's own folder,
// then the data folder's Modular/.
//
// NOT thread safe: one runner per process, main thread.

#include <string>
#include <vector>

namespace hostscript {

struct Options {
    std::string project;                // empty: no project
    std::vector<std::string> luaPaths;  // extra module folders, in lookup order
    float dt = 1.0f / 60.0f;            // seconds per frame
    std::vector<std::string> files;
};

struct Totals {
    int passed = 0;
    int failed = 0;  // failed checks and Lua errors
};

// Runs every file in order; prints failures as they happen and "N passed, M failed" last.
Totals RunScripts(const Options& options);

}  // namespace hostscript
