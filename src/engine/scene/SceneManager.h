#pragma once
// SceneManager: scenes known by name, loaded synchronously or asynchronously.
//
// Scenes come from scene files registered at start (RegisterSceneFile, RegisterSceneFolder: a
// folder's "<Name>.json" files) and from scene sources that the content bundle loader adds and
// removes. A source, when present, wins over a file of the same name.
//
// Loading a scene builds its objects (see SceneData.h for the document format) and, when that
// succeeded, destroys every top-level object not marked to survive (Object::DontDestroyOnLoad)
// and then activates the new objects. A load that fails (unknown scene, unreadable or damaged
// document, unknown component type or field, missing asset) logs a clear error and leaves the
// current scene as it is.
//
// LoadScene called during a frame builds at once and activates at the end of that frame (after
// the deferred destructions), so no object is destroyed under a running callback; called outside
// a frame it activates at once. LoadSceneAsync reads and builds in the next frame (progress 0.9)
// and activates in a later frame once allowSceneActivation is true; operations activate in the
// order they were started.
//
// The scene sources may be added and removed from any thread; everything else is main thread
// only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/scene/AsyncOperation.h"

namespace engine {

struct Scene {
    std::string name;
    bool IsValid() const { return !name.empty(); }
};

class SceneManager {
public:
    static void RegisterSceneFile(const std::string& sceneName, const std::string& path);
    // Registers every "*.json" file of the folder under its file name without extension.
    // Returns the number registered, or -1 (error logged) when the folder cannot be read.
    static int RegisterSceneFolder(const std::string& folder);
    // `load` is called on the main thread when the scene is loaded; it returns the scene, or
    // nullptr when it cannot (the load then fails).
    static void AddSceneSource(const std::string& sceneName,
                               std::function<std::shared_ptr<const SceneAsset>()> load);
    static void RemoveSceneSource(const std::string& sceneName);
    static bool HasScene(const std::string& sceneName);
    // Forgets every registered file and source (tests).
    static void ClearSources();

    // True when the scene was built (activation may still wait for the end of the frame).
    static bool LoadScene(const std::string& sceneName);
    // Never null; a failed load is an operation that is done and failed.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& sceneName);

    static Scene GetActiveScene();
    static std::string GetActiveSceneName() { return GetActiveScene().name; }

    // Frame loop: Tick once per frame before Update; ProcessPendingActivation at the end of the
    // frame, after the deferred destructions.
    static void Tick();
    static void ProcessPendingActivation();
    // Drops pending loads and the active scene's name (application end, tests).
    static void ResetState();
};

}  // namespace engine
