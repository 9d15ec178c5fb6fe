/*
 * Records which owner last announced each scene and passes the sources on to the scene manager.
 * One lock covers both steps, keeping the record and the manager in step.
 */
#include "engine/bundle/SceneAnnouncer.h"

#include <map>
#include <mutex>

#include "engine/scene/SceneManager.h"

namespace engine {
namespace {

std::mutex gMutex;
std::map<std::string, const void*> gOwners;  // scene name -> bundle content that provides it

}  // namespace

void AnnounceScene(const std::string& sceneName, const void* owner,
                   std::function<std::shared_ptr<const SceneAsset>()> load) {
    std::lock_guard lock(gMutex);
    gOwners[sceneName] = owner;
    SceneManager::AddSceneSource(sceneName, std::move(load));
}

void WithdrawScene(const std::string& sceneName, const void* owner) {
    std::lock_guard lock(gMutex);
    const auto found = gOwners.find(sceneName);
    // If A and then B announce a scene, A's withdrawal stops here and B's source stays.
    if (found == gOwners.end() || found->second != owner) return;
    gOwners.erase(found);
    SceneManager::RemoveSceneSource(sceneName);
}

}  // namespace engine
