#include "Folders.h"

#include <cstdlib>
#include <filesystem>

namespace gamehost {
namespace fs = std::filesystem;
namespace {

std::string WithSlash(const fs::path& path) {
    std::string text = path.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// $VAR when set and absolute, else ~/fallback.
fs::path BaseFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / fallback;
}

}  // namespace

bool ResolveFolders(const CommandLine& options, Folders& out, std::string& error) {
    std::error_code ec;
    const fs::path project = fs::weakly_canonical(fs::absolute(options.project, ec), ec);
    if (ec || !fs::is_directory(project, ec)) {
        error = "the project folder " + options.project + " does not exist";
        return false;
    }
    const fs::path assets = project / "HostClient" / "Assets";
    if (!fs::is_directory(assets, ec)) {
        error = options.project + " is not a client project: HostClient/Assets is missing";
        return false;
    }
    out.projectName = project.filename().string();
    out.projectPath = WithSlash(project);
    out.dataPath = WithSlash(assets);
    out.packagedPath = WithSlash(assets / "StreamingAssets");
    out.scenesPath = WithSlash(assets / "Scenes");
    out.gameTagFile = (project / "GameTag.txt").string();

    const fs::path writable =
        options.writable.empty()
            ? BaseFolder("XDG_DATA_HOME", ".local/share") / "gamehost" / out.projectName
            : fs::absolute(options.writable, ec);
    fs::create_directories(writable, ec);
    if (ec || !fs::is_directory(writable)) {
        error = "the writable folder " + writable.string() + " cannot be created" +
                (ec ? ": " + ec.message() : "");
        return false;
    }
    out.writablePath = WithSlash(writable);
    out.prefsFile =
        options.prefs.empty()
            ? (BaseFolder("XDG_CONFIG_HOME", ".config") / "gamehost" / out.projectName / "prefs.db")
                  .string()
            : fs::absolute(options.prefs, ec).string();
    return true;
}

}  // namespace gamehost
