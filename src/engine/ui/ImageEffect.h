#pragma once
// ImageEffect: implemented by components on a camera's object that post-process what the
// camera renders (see Camera.h). Kept apart from Camera.h so that an effect's header needs
// nothing of the camera. Main thread only.

#include "engine/asset/Asset.h"

namespace engine {

class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    // Writes `destination` from `source` (the renderer's targets; neither is null).
    virtual void OnRenderImage(RenderTexture& source, RenderTexture& destination) = 0;
};

}  // namespace engine
