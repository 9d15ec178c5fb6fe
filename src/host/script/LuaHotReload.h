#pragma once
// LuaHotReload: reloads Lua modules whose files change while the host runs in the loose-file
// run mode (gamehost --watch).
//
// The folders to watch come from a source (the Lua search paths) that is read again on every
// Poll, so folders added while running are watched too; each is watched with its subfolders
// through inotify. Poll reads the pending events without blocking and remembers every changed
// ".lua" file with the time of its last event; a file whose events have been quiet for
// kSettleSeconds is handled once, so the burst of writes of an editor's save reloads once.
// Handling a file: the module name is its path under the search path without ".lua", with "/"
// turned into "."; a module that was never required is left alone (it loads fresh when first
// required). Otherwise its cached bytes (FileUtils::RemoveCacheLuaFile) and resolved path are
// dropped, it is cleared from package.loaded and required again through the module loader;
// on success the global onHotReload(moduleName) is called when the scripts define it. A module
// that fails to load or run is logged with its traceback and the previous one is put back; a
// module whose file is gone (deleted or renamed) is kept as it is, with a message. A watched
// folder that is removed is reported and dropped; it is watched again if it comes back.
//
// Failures are reported through the log facade, never raised. NOT thread safe: main thread
// only (it runs Lua); no thread of its own.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace host {

class LuaHotReload {
public:
    static constexpr double kSettleSeconds = 0.25;
    using FolderSource = std::function<std::vector<std::string>()>;

    LuaHotReload() = default;
    ~LuaHotReload();
    LuaHotReload(const LuaHotReload&) = delete;
    LuaHotReload& operator=(const LuaHotReload&) = delete;

    // Opens the inotify instance; false with the reason in `error` when it cannot.
    bool Start(FolderSource folders, std::string& error);
    // Watches new folders of the source, reads the pending events and handles the files that
    // settled by `now` (seconds of any steady clock). Returns the number of modules reloaded.
    int Poll(double now);

private:
    void SyncFolders();
    void WatchTree(const std::string& folder);
    void ReadEvents(double now);
    bool Reload(const std::string& path);
    std::string ModuleName(const std::string& path) const;

    int fd_ = -1;
    FolderSource source_;
    std::set<std::string> roots_;            // watched search paths, ending in "/"
    std::map<int, std::string> folders_;     // watch descriptor -> folder, ending in "/"
    std::map<std::string, double> pending_;  // changed file -> time of its last event
};

}  // namespace host
