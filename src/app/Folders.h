#pragma once
// The folders of a desktop run, from the command line and the environment.

#include <string>

#include "CommandLine.h"

namespace gamehost {

struct Folders {
    std::string projectName;   // the project folder's own name
    std::string projectPath;   // absolute, with "/"
    std::string dataPath;      // DIR/HostClient/Assets/
    std::string packagedPath;  // DIR/HostClient/Assets/StreamingAssets/
    std::string scenesPath;    // DIR/HostClient/Assets/Scenes/
    std::string writablePath;  // --writable, or under $XDG_DATA_HOME (created)
    std::string prefsFile;     // --prefs, or under $XDG_CONFIG_HOME
    std::string gameTagFile;   // DIR/GameTag.txt
};

// False with `error` when the project folder or its HostClient/Assets is missing, or the
// writable folder cannot be created.
bool ResolveFolders(const CommandLine& options, Folders& out, std::string& error);

// The host's own scenes, with "/": SHARE/scenes/ beside the executable when gamehost runs
// from an installed tree (BIN/gamehost with BIN/../share/gamehost), else the build's folder
// `builtIn` (the checkout's data/scenes).
std::string HostScenesFolder(const std::string& builtIn);

}  // namespace gamehost
