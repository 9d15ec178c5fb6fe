#pragma once
// LoadingScene: the component of the transit scene "LoadingScene" of a scripted scene change
// (LuaCall.Trun2NextScene). On its first frame it shows the loading screen (created once from
// the object template LoadingLayerAbName and kept across scene changes), loads the next scene's
// bundle, unloads the bundles the scripts named, then loads NextScene with its activation held
// back and lets it in at 0.9. The loading screen stays up in the new scene; the scripts move it
// on with SetProgress.
//
// Progress of the screen: 10 while the scene bundle loads; i / n x 15 (truncated) after the
// i-th of n unloaded bundles; then the scene load: p x 30 without unloads, 15 + p x 15 with
// them, and 30 once the scene may be activated.
//
// The static fields are the arguments of the last Trun2NextScene. NOT thread safe: main thread.

#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "host/scenes/LoadingLayer.h"

namespace host {

class LoadingScene : public engine::Component {
public:
    static inline std::string NextScene = "LoginScene";
    static inline std::string SceneAbName;
    static inline std::string LoadingLayerAbName;
    static inline std::string LoadingTipMsg;
    static inline std::vector<std::string> unbundleName;
    static inline engine::Ref<LoadingLayer> loadingLayer;
    static inline engine::Ref<engine::GameObject> loadingLayerGo;

    // Registers the component type "LoadingScene" (no fields). Idempotent.
    static void Register();
    // Moves the loading screen to `progress` percent; at 100 or more the bar fills at speed 3.
    // Nothing but a log line without a loading screen.
    static void SetProgress(int progress);
    // Tests: forgets the statics (back to the defaults).
    static void ResetStatics();

    engine::Routine loadScane();

protected:
    void Start() override;
};

}  // namespace host
