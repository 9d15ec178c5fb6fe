#pragma once
// SampleDirector: the demo component of samples/minimal. It logs its first frames, waits half a
// second in a routine, instantiates its template, and quits the application after about a
// second. Fields (scene document): "template" ({"asset": name}), "waitSeconds" (0.5),
// "quitAfter" (1.0; 0 or less: no template and no quitting, the run goes on until it is
// stopped), "logFrames" (3), "buttons" (refs to buttons whose clicks are logged as
// "SampleDirector: clicked NAME").

#include <memory>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Button.h"

namespace gamehost {

class SampleDirector : public engine::Component {
public:
    std::shared_ptr<const engine::TemplateAsset> templateAsset;
    float waitSeconds = 0.5f;
    float quitAfter = 1.0f;
    int logFrames = 3;
    std::vector<engine::Ref<engine::Button>> buttons;

    static void Register();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    engine::Routine Demo();
    int frames_ = 0;
};

}  // namespace gamehost
