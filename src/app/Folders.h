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

}  // namespace gamehost
