#pragma once
// ReloadingScene: the component of the transit scene "ReloadingScene" of a log-out or restart.
// On its first frame it destroys the scheduler's persistent object, disposes of the Lua state
// and loads NextScene ("LoginScene" and "MainScene" by name, anything else as "UpgradeScene")
// with its activation held back and allowed at 0.9.
//
// NOT thread safe: main thread only.

#include <string>

#include "engine/scene/Component.h"

namespace host {

class ReloadingScene : public engine::Component {
public:
    static inline std::string NextScene = "LoginScene";

    // Registers the component type "ReloadingScene" (no fields). Idempotent.
    static void Register();
    // The scene that NextScene stands for (see above).
    static std::string TargetScene(const std::string& nextScene);

protected:
    void Start() override;
};

}  // namespace host
