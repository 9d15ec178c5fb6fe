#pragma once
// SkeletonGraphic: the interface graphic of a skeletal animation. The animation runtime is not
// part of the host: this model keeps the colour (Graphic's), the skeleton asset name, the
// current animation and its events. FireEvent runs the event handlers with the event's name
// (the runtime, or a test, calls it). It draws nothing itself.
//
// NOT thread safe: main thread only.

#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class SkeletonGraphic : public Graphic {
public:
    std::string skeletonDataAsset;
    const std::string& animationName() const { return animation_; }
    void SetAnimation(std::string name, bool loop);
    bool loop() const { return loop_; }

    // Handlers receive the event's name.
    UiValueEvent<std::string>& onEvent() { return onEvent_; }
    void FireEvent(const std::string& eventName);

protected:
    void OnPopulateMesh(Mesh& mesh) override { mesh.Clear(); }

private:
    std::string animation_;
    bool loop_ = false;
    UiValueEvent<std::string> onEvent_;
};

}  // namespace engine
