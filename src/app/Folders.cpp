/*
 * Turns the command line and the environment into the paths a run reads from and writes to.
 * ResolveFolders first checks that the project exists and has client assets, then derives the
 * paths inside it, and last picks the writable folder and the preference file, where an option
 * wins over the environment. HostScenesFolder works on its own, from the location of the
 * executable. Folder strings end with a slash, so a caller can append a name directly.
 */
#include "Folders.h"

#include <cstdlib>
#include <filesystem>

namespace gamehost {
namespace fs = std::filesystem;
namespace {

std::string WithSlash(const fs::path& path) {
    std::string text = path.string();
    // "/a/b" becomes "/a/b/", "/a/b/" stays as it is, and an empty path becomes "/".
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

// $VAR when set and absolute, else ~/fallback.
fs::path BaseFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the result is relative to the working directory, such as
    // ./.local/share.
    return fs::path(home && *home ? home : ".") / fallback;
}

// The first hostpack content description (*.toml, "content.toml" preferred) in the folder, or "".
std::string ContentDescriptionIn(const fs::path& project) {
    std::error_code ec;
    if (fs::is_regular_file(project / "content.toml", ec)) return "content.toml";
    std::string first;
    for (const auto& entry : fs::directory_iterator(project, ec)) {
        const std::string name = entry.path().filename().string();
        // Directory order is unspecified, so the smallest name is kept: b.toml and a.toml give
        // a.toml whichever comes first.
        if (entry.path().extension() == ".toml" && entry.is_regular_file(ec) &&
            (first.empty() || name < first)) {
            first = name;
        }
    }
    return first;
}

// What to run on a source project (a content description, no client project yet).
std::string SourceProjectHint(const fs::path& project, const std::string& description) {
    const std::string dir = project.string();
    return "\n" + dir + " is a source project (content description " + description +
           "). Build its client content with\n  hostpack build --assets " + dir +
           "/assets --desc " + dir + "/" + description +
           " --out OUT\nand copy OUT/StreamingAssets to PROJECT/HostClient/Assets/StreamingAssets,"
           " or serve and run it in one go with\n  scripts/run-game --project " +
           dir + "\n(or hostdev up --desc " + dir + "/" + description + ").";
}

}  // namespace

std::string HostScenesFolder(const std::string& builtIn) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // An executable at /opt/x/bin/gamehost gives /opt/x/share/gamehost/scenes.
        const fs::path installed =
            exe.parent_path().parent_path() / "share" / "gamehost" / "scenes";
        if (fs::is_directory(installed, ec)) return WithSlash(installed.lexically_normal());
    }
    return WithSlash(builtIn);
}

bool ResolveFolders(const CommandLine& options, Folders& out, std::string& error) {
    std::error_code ec;
    // The canonical form gives the folder a real last name: "--project ." run inside /home/u/demo
    // yields the project name "demo", which the default writable and preference paths are built
    // from.
    const fs::path project = fs::weakly_canonical(fs::absolute(options.project, ec), ec);
    if (ec || !fs::is_directory(project, ec)) {
        error = "the project folder " + options.project + " does not exist";
        return false;
    }
    const fs::path assets = project / "HostClient" / "Assets";
    if (!fs::is_directory(assets, ec)) {
        error = options.project + " is not a client project: HostClient/Assets is missing";
        const std::string description = ContentDescriptionIn(project);
        if (!description.empty()) error += SourceProjectHint(project, description);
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
    // create_directories also returns false when the folder already exists, so its result is no
    // test; the error code and a second look at the folder decide.
    if (ec || !fs::is_directory(writable)) {
        error = "the writable folder " + writable.string() + " cannot be created" +
                (ec ? ": " + ec.message() : "");
        return false;
    }
    out.writablePath = WithSlash(writable);
    // Only the path is worked out here; neither the file nor its folder is created.
    out.prefsFile =
        options.prefs.empty()
            ? (BaseFolder("XDG_CONFIG_HOME", ".config") / "gamehost" / out.projectName / "prefs.db")
                  .string()
            : fs::absolute(options.prefs, ec).string();
    return true;
}

}  // namespace gamehost
