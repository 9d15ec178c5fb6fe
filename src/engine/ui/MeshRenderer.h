#pragma once
// MeshRenderer: the renderer component of a scene object outside the interface (effects, the
// scrolling backgrounds of the widgets). It holds a shared material; material() gives the
// renderer its own instance on first use (a copy named "<name> (Instance)"), which it keeps
// from then on, so changing it touches no other renderer. SetMaterial replaces that instance.
//
// NOT thread safe: main thread only.

#include <memory>

#include "engine/scene/Component.h"
#include "engine/ui/Material.h"

namespace engine {

class MeshRenderer : public Component {
public:
    const std::shared_ptr<Material>& sharedMaterial() const { return shared_; }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // The renderer's own instance (made from the shared material, or from the default one).
    const std::shared_ptr<Material>& material();
    void SetMaterial(std::shared_ptr<Material> material);
    // Whether material() made or was given an instance.
    bool hasInstance() const { return instanced_; }
    int sortingOrder = 0;

    MeshRenderer() = default;
    // A copy shares the shared material but not the instance.
    MeshRenderer(const MeshRenderer& other)
        : Component(other), sortingOrder(other.sortingOrder), shared_(other.shared_) {}

private:
    std::shared_ptr<Material> shared_;
    bool instanced_ = false;
};

}  // namespace engine
