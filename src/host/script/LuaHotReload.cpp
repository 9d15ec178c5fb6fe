/*
 * Turns inotify events on script folders into module reloads inside the running Lua state.
 * SyncFolders and WatchTree place the watches, ReadEvents stamps changed files in pending_, and
 * Poll passes the quiet ones to Reload. Start has to succeed first, since Poll does nothing
 * without a descriptor. Reload maps the path back to a module name, drops the cached bytes and
 * path, and requires the module again, so scripts run inside Poll.
 */
#include "host/script/LuaHotReload.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <lua5.3/lua.hpp>

#include "engine/lua/LuaState.h"
#include "host/logging/_l.h"
#include "host/script/LuaMgr.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// IN_MOVED_TO catches editors that save by renaming a temporary file over the old one. IN_IGNORED
// needs no bit here, as the kernel sends it unasked.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Clears the module from package.loaded and requires it again; on an error the previous value
// goes back. Returns true, or false and the error with its traceback.
constexpr const char* kReloadChunk = R"(
local name = ...
local previous = package.loaded[name]
package.loaded[name] = nil
local ok, err = xpcall(require, debug.traceback, name)
if not ok then
    package.loaded[name] = previous
    return false, tostring(err)
end
return true
)";

// The closing slash makes prefix tests stop at a folder boundary: "/p/Script/" does not match
// "/p/Script2/a.lua".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the reload chunk for `module`; "" on success, else the error.
std::string RequireAgain(lua_State* L, const std::string& module) {
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadstring(L, kReloadChunk) != LUA_OK) {
        error = lua_tostring(L, -1);
    } else {
        lua_pushlstring(L, module.data(), module.size());
        // Two results are requested, so a lone true is padded with nil: the flag is at -2 and the
        // error text at -1 in both outcomes.
        if (lua_pcall(L, 1, 2, 0) != LUA_OK) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        } else if (!lua_toboolean(L, -2)) {
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        }
    }
    // The message is already copied into error, since Lua may free its string once it is popped.
    lua_settop(L, top);
    return error;
}

// Only nil counts as not loaded; a module whose stored value is false still counts as loaded.
bool IsLoaded(lua_State* L, const std::string& module) {
    const int top = lua_gettop(L);
    lua_getglobal(L, "package");
    bool loaded = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaded");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, module.c_str());
            loaded = !lua_isnil(L, -1);
        }
    }
    lua_settop(L, top);
    return loaded;
}

}  // namespace

LuaHotReload::~LuaHotReload() {
    if (fd_ >= 0) close(fd_);
}

bool LuaHotReload::Start(FolderSource folders, std::string& error) {
    if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("inotify cannot start: ") + std::strerror(errno);
        return false;
    }
    source_ = std::move(folders);
    SyncFolders();
    return true;
}

int LuaHotReload::Poll(double now) {
    if (fd_ < 0) return 0;
    SyncFolders();
    ReadEvents(now);
    int reloaded = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // With events at 10.0 and 10.1, a Poll at 10.3 sees a gap of 0.2 and waits, and one at
        // 10.4 sees 0.3 and reloads. An event read in this Poll has gap 0, so it waits for a later
        // one.
        if (now - it->second < kSettleSeconds) {
            ++it;
            continue;
        }
        // Copied because erase destroys the key.
        const std::string path = it->first;
        it = pending_.erase(it);
        if (Reload(path)) ++reloaded;
    }
    return reloaded;
}

void LuaHotReload::SyncFolders() {
    if (!source_) return;
    for (const std::string& given : source_()) {
        const std::string root = WithSlash(given);
        std::error_code ec;
        const bool present = fs::is_directory(root, ec);
        // A removed root has lost its entry in folders_, so it counts as unwatched here and is
        // taken up again once it exists.
        const bool watched = std::any_of(folders_.begin(), folders_.end(),
                                         [&](const auto& entry) { return entry.second == root; });
        if (present && !watched) {
            roots_.insert(root);
            WatchTree(root);
            _l::l("hot reload: watching " + root);
        }
    }
}

void LuaHotReload::WatchTree(const std::string& folder) {
    // inotify does not cover subfolders, so each one gets its own descriptor through the recursion
    // below.
    const int wd = inotify_add_watch(fd_, folder.c_str(), kFolderEvents | IN_ONLYDIR);
    if (wd < 0) {
        _l::e("hot reload: cannot watch " + folder + ": " + std::strerror(errno));
        return;
    }
    folders_[wd] = folder;
    std::error_code ec;
    // If the folder cannot be opened, ec takes the error and the loop has no entries.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) WatchTree(WithSlash(entry.path().string()));
    }
}

void LuaHotReload::ReadEvents(double now) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a header plus len bytes of padded name. Advancing here,
            // before any continue, keeps the loop moving.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders_.find(event->wd);
            // An overflow event carries descriptor -1, which matches no folder, so it must be
            // tested before the lookup result.
            if (event->mask & IN_Q_OVERFLOW) {
                _l::e("hot reload: too many file events at once; save the files again to reload");
                continue;
            }
            if (folder == folders_.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    _l::e("hot reload: the watched folder " + folder->second +
                          " was removed or moved; its modules stay as they are");
                }
                // A moved folder keeps its watch, which would go on reporting under the old path.
                // For a deleted one the kernel has already dropped the watch, and this call merely
                // fails.
                inotify_rm_watch(fd_, event->wd);
                folders_.erase(folder);
                continue;
            }
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            if (name.empty()) continue;
            const std::string path = folder->second + name;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) WatchTree(WithSlash(path));
                continue;
            }
            // Each further event overwrites the time and restarts the quiet period. Deletions land
            // here too, and Reload finds the file gone.
            if (EndsWith(name, ".lua")) pending_[path] = now;
        }
    }
}

std::string LuaHotReload::ModuleName(const std::string& path) const {
    // The longest watched search path holding the file.
    std::string best;
    for (const std::string& root : roots_) {
        if (path.rfind(root, 0) == 0 && root.size() > best.size()) best = root;
    }
    if (best.empty()) return "";
    // The 4 is the length of ".lua", which ReadEvents has checked. For root "/p/Script/" and
    // "/p/Script/ui/Bag.lua" this takes 20 - 10 - 4 = 6 characters, "ui/Bag", which becomes
    // "ui.Bag".
    std::string module = path.substr(best.size(), path.size() - best.size() - 4);
    std::replace(module.begin(), module.end(), '/', '.');
    return module;
}

bool LuaHotReload::Reload(const std::string& path) {
    const std::string module = ModuleName(path);
    if (module.empty() || !LuaMgr::HasInstance()) return false;
    engine::LuaState* env = LuaMgr::Instance().Env();
    if (env == nullptr || LuaMgr::IS_LUA_DISPOSE) return false;
    lua_State* L = env->L();
    if (!IsLoaded(L, module)) {
        _l::l("hot reload: " + module + " changed but was never required; nothing to reload");
        return false;
    }
    std::string fileName = module;
    std::replace(fileName.begin(), fileName.end(), '.', '/');
    fileName += ".lua";
    FileUtils& files = FileUtils::Instance();
    // The bytes are dropped by module name and the path by file name, the same keys
    // LuaMgr::luaLoader uses for its lookups.
    files.RemoveCacheLuaFile(module);
    files.RemoveFullPath(fileName);
    bool exists = false;
    files.GetLuaFullPath(fileName, exists);
    // This must be settled before requiring: luaLoader answers a missing loose file with an empty
    // string rather than no value, so require could put an empty module in place of the working
    // one.
    if (!exists) {
        _l::e("hot reload: the file of module " + module +
              " is gone (deleted or renamed); the loaded module stays");
        return false;
    }
    const std::string error = RequireAgain(L, module);
    if (!error.empty()) {
        // The bytes that failed are not kept: the next save is read afresh.
        files.RemoveCacheLuaFile(module);
        _l::e("hot reload: " + module + " failed to load; the previous module stays:\n" + error);
        return false;
    }
    _l::l("hot reload: " + module + " reloaded");
    // Looked up after the reload, so a hook that the module has just redefined is the one called.
    // If it fails, the module still counts as reloaded.
    engine::LuaFunction hook = env->GetGlobalFunction("onHotReload");
    if (hook.Valid()) {
        const engine::LuaCallResult result = hook.Call(module);
        if (!result.ok) _l::e("hot reload: onHotReload(" + module + ") failed: " + result.error);
    }
    return true;
}

}  // namespace host
