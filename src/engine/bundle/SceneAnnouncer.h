#pragma once
// Tells the scene manager about the scenes of loaded bundles. Main thread only.
//
// Each announced scene remembers which bundle announced it last, so that a bundle that goes
// away withdraws only the scenes it still provides: replacing a bundle by a fresh load of the
// same file (the new one opens before the old one is released) keeps the scenes available.

#include <functional>
#include <memory>
#include <string>

#include "engine/asset/Asset.h"

namespace engine {

void AnnounceScene(const std::string& sceneName, const void* owner,
                   std::function<std::shared_ptr<const SceneAsset>()> load);
void WithdrawScene(const std::string& sceneName, const void* owner);

}  // namespace engine
