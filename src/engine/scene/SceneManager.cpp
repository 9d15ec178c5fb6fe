/*
 * Turns scene names into running objects. Registered files and loader functions sit in one table
 * behind a mutex, while the load state (active name, parked load, async queue) has no lock. A load
 * goes through Fetch, which obtains the document, BuildScene, which makes inactive staged objects,
 * and ActivateBuilt, which swaps them for the current scene. A load requested inside a frame is
 * parked until ProcessPendingActivation, and async loads are moved along by Tick.
 */
#include "engine/scene/SceneManager.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

using SceneLoader = std::function<std::shared_ptr<const SceneAsset>()>;

// The mutex guards both maps. Code that holds it must not call a loader or KnownScenes, because
// std::mutex cannot be locked twice by the same thread.
struct Sources {
    std::mutex mutex;
    std::map<std::string, std::string> files;
    std::map<std::string, SceneLoader> loaders;
};

Sources& Src() {
    static Sources sources;
    return sources;
}

// A successful load goes from Queued to Loaded and leaves the queue when it is activated. Done
// marks a failed build, which the same Tick erases.
enum class OpState { Queued, Loaded, Done };

struct PendingOp {
    std::shared_ptr<AsyncOperation> op;
    OpState state = OpState::Queued;
    BuiltObjects built;
    // Tick number of the build. Activation needs a larger one, so a scene built in tick 5 is
    // activated in tick 6 at the earliest.
    std::uint64_t loadedTick = 0;
};

struct ManagerState {
    std::string active;
    // While this is false, pendingName and pendingSync hold nothing that may be used.
    bool hasPendingSync = false;
    std::string pendingName;
    BuiltObjects pendingSync;
    std::vector<PendingOp> ops;
    std::uint64_t tick = 0;
};

ManagerState& M() {
    static ManagerState state;
    return state;
}

std::string KnownScenes() {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    std::string names;
    for (const auto& [name, path] : s.files)
        names += (names.empty() ? "" : ", ") + name;
    for (const auto& [name, load] : s.loaders) {
        // A name present in both maps is listed once.
        if (s.files.count(name) == 0) names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? "none" : names;
}

// Returns the scene's document, or nullptr with `error` filled in. Logging is left to the caller.
std::shared_ptr<const SceneAsset> Fetch(const std::string& name, std::string& error) {
    SceneLoader loader;
    std::string path;
    {
        // The lock covers just the lookup. The loader is copied out and runs unlocked, so it may
        // itself register or query scenes without a deadlock.
        Sources& s = Src();
        std::lock_guard lock(s.mutex);
        if (auto it = s.loaders.find(name); it != s.loaders.end()) {
            loader = it->second;
        } else if (auto file = s.files.find(name); file != s.files.end()) {
            path = file->second;
        }
    }
    if (loader) {
        std::shared_ptr<const SceneAsset> asset;
        try {
            asset = loader();
        } catch (const std::exception& e) {
            error = "scene '" + name + "': its source failed: " + e.what();
            return nullptr;
        } catch (...) {
            error = "scene '" + name + "': its source failed";
            return nullptr;
        }
        if (!asset) error = "scene '" + name + "': its source could not load it";
        return asset;
    }
    // An empty path means that neither map gave a result.
    if (path.empty()) {
        error = "unknown scene '" + name + "' (known scenes: " + KnownScenes() + ")";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "scene '" + name + "': cannot read " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return std::make_shared<SceneAsset>(name, nlohmann::json::parse(text.str()));
    } catch (const std::exception& e) {
        error = "scene '" + name + "': damaged document " + path + ": " + e.what();
        return nullptr;
    }
}

// On success the roots are inactive and staged. The staged mark lets them outlive
// DestroySceneObjects if another scene is activated while they wait.
bool BuildScene(const std::string& name, BuiltObjects& built, std::string& error) {
    auto asset = Fetch(name, error);
    if (!asset) {
        Log::Error(error);
        return false;
    }
    // Not logged here, since Build has already logged its own errors.
    if (!SceneData::Build(asset->document, "scene '" + name + "'", built, error)) return false;
    for (auto& root : built.roots)
        World::SetStaged(root.get(), true);
    return true;
}

// Destroys the built roots, skipping those already dead, and empties `built` so that a second call
// does nothing.
void Discard(BuiltObjects& built) {
    for (auto& root : built.roots)
        Object::DestroyImmediate(root.get());
    built = {};
}

bool ActivateBuilt(const std::string& name, BuiltObjects& built, std::string& error) {
    // Checked before anything is destroyed, so a failure here leaves the current scene standing.
    for (auto& root : built.roots) {
        if (!root.alive()) {
            error = "scene '" + name + "': its objects were destroyed before activation";
            Log::Error(error);
            Discard(built);
            return false;
        }
    }
    World::DestroySceneObjects();  // staged objects (these among them) stay
    // The mark has to go once the old scene is gone; otherwise these objects would also survive
    // the next scene load.
    for (auto& root : built.roots)
        World::SetStaged(root.get(), false);
    // Set before activation, so Awake and OnEnable of the new objects already read the new scene
    // name.
    M().active = name;
    SceneData::Activate(built);
    built = {};
    Log::Info("scene '" + name + "' loaded");
    return true;
}

}  // namespace

void SceneManager::RegisterSceneFile(const std::string& sceneName, const std::string& path) {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    s.files[sceneName] = path;
}

int SceneManager::RegisterSceneFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        Log::Error("scene folder " + folder + " cannot be read: " + ec.message());
        return -1;
    }
    int count = 0;
    // Subfolders are not entered. An error while advancing ends the walk, and the files registered
    // up to then stay and are counted.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (path.extension() == ".json" && it->is_regular_file(ec)) {
            RegisterSceneFile(path.stem().string(), path.string());
            ++count;
        }
    }
    return count;
}

void SceneManager::AddSceneSource(const std::string& sceneName,
                                  std::function<std::shared_ptr<const SceneAsset>()> load) {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    s.loaders[sceneName] = std::move(load);
}

void SceneManager::RemoveSceneSource(const std::string& sceneName) {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    s.loaders.erase(sceneName);
}

bool SceneManager::HasScene(const std::string& sceneName) {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    return s.loaders.count(sceneName) != 0 || s.files.count(sceneName) != 0;
}

void SceneManager::ClearSources() {
    Sources& s = Src();
    std::lock_guard lock(s.mutex);
    s.files.clear();
    s.loaders.clear();
}

// A failed build returns before the parked load is touched, so an earlier successful LoadScene of
// the same frame still takes effect.
bool SceneManager::LoadScene(const std::string& sceneName) {
    BuiltObjects built;
    std::string error;
    if (!BuildScene(sceneName, built, error)) return false;
    ManagerState& m = M();
    if (World::InFrame()) {
        if (m.hasPendingSync) Discard(m.pendingSync);  // a later load in the same frame wins
        m.hasPendingSync = true;
        m.pendingName = sceneName;
        m.pendingSync = std::move(built);
        return true;
    }
    return ActivateBuilt(sceneName, built, error);
}

// Just queues the name. Whether the scene exists is found out in Tick, and the operation carries
// the result.
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& sceneName) {
    auto op = std::make_shared<AsyncOperation>(sceneName);
    PendingOp pending;
    pending.op = op;
    M().ops.push_back(std::move(pending));
    return op;
}

Scene SceneManager::GetActiveScene() {
    return {M().active};
}

void SceneManager::Tick() {
    ManagerState& m = M();
    ++m.tick;
    // Read and build every queued load; activate the first one when it may be.
    for (std::size_t i = 0; i < m.ops.size(); ++i) {
        PendingOp& pending = m.ops[i];
        if (pending.state != OpState::Queued) continue;
        std::string error;
        BuiltObjects built;
        if (BuildScene(pending.op->sceneName_, built, error)) {
            m.ops[i].built = std::move(built);
            m.ops[i].state = OpState::Loaded;
            m.ops[i].loadedTick = m.tick;
            m.ops[i].op->progress_ = 0.9f;
        } else {
            m.ops[i].state = OpState::Done;
            m.ops[i].op->failed_ = true;
            m.ops[i].op->done_ = true;
            m.ops[i].op->error_ = error;
        }
    }
    // Failed loads leave from any position, so they don't block the ones behind them.
    std::erase_if(m.ops, [](const PendingOp& p) { return p.state == OpState::Done; });
    if (m.ops.empty()) return;
    PendingOp& first = m.ops.front();
    // Only the front is looked at: an operation whose activation is held back also holds back
    // those behind it, and one Tick activates at most one scene.
    if (first.state == OpState::Loaded && first.op->allowSceneActivation_ &&
        m.tick > first.loadedTick) {
        // Taken out of the queue first, because callbacks run by the activation may change m.ops
        // and invalidate `first`.
        auto op = first.op;
        BuiltObjects built = std::move(first.built);
        m.ops.erase(m.ops.begin());
        std::string error;
        if (ActivateBuilt(op->sceneName_, built, error)) {
            op->progress_ = 1.0f;
        } else {
            op->failed_ = true;
            op->error_ = error;
        }
        op->done_ = true;
    }
}

void SceneManager::ProcessPendingActivation() {
    ManagerState& m = M();
    if (!m.hasPendingSync) return;
    // The parked load is moved out and cleared before activation, so a LoadScene made by one of
    // the new objects' callbacks can park its own.
    m.hasPendingSync = false;
    BuiltObjects built = std::move(m.pendingSync);
    m.pendingSync = {};
    std::string name = std::move(m.pendingName);
    std::string error;
    ActivateBuilt(name, built, error);
}

void SceneManager::ResetState() {
    ManagerState& m = M();
    for (auto& pending : m.ops)
        Discard(pending.built);
    m.ops.clear();
    if (m.hasPendingSync) Discard(m.pendingSync);
    m.hasPendingSync = false;
    m.active.clear();
}

}  // namespace engine
