#pragma once
// ShadowProjector: the component that projects the scene's blob shadows; it redraws them from a
// command buffer that its owner asks it to rebuild when the casters change. The stand-in keeps
// the count of rebuilds, which is all the host can observe of it.
//
// NOT thread safe: main thread only.

#include "engine/scene/Component.h"

namespace engine {

class ShadowProjector final : public Component {
public:
    void RebuildCommandBuffer() { ++rebuildCount_; }
    int rebuildCount() const { return rebuildCount_; }

private:
    int rebuildCount_ = 0;
};

}  // namespace engine
