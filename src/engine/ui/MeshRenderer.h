#pragma once
// MeshFilter and MeshRenderer: the pair that shows a mesh outside the interface. The filter
// holds the mesh (shared: several filters may show one); the renderer draws it.
//
// MeshRenderer: the renderer component of a scene object outside the interface (effects, the
// scrolling backgrounds of the widgets). It holds a shared material; material() gives the
// renderer its own instance on first use (a copy named "<name> (Instance)"), which it keeps
// from then on, so changing it touches no other renderer. SetMaterial replaces that instance.
//
// NOT thread safe: main thread only.

#include <memory>

#include "engine/scene/Component.h"
#include "engine/ui/Material.h"
#include "engine/ui/Mesh.h"

namespace engine {

class MeshFilter : public Component {
public:
    // The mesh shown; nullptr when none. Setting one shares it with its other holders.
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
    // The filter's own copy: made from the shared mesh (or empty) on first use, kept after, so
    // changing it touches no other holder.
    const std::shared_ptr<Mesh>& mesh() {
        if (!owned_) {
            mesh_ = std::make_shared<Mesh>(mesh_ ? *mesh_ : Mesh());
            owned_ = true;
        }
        return mesh_;
    }
    void SetMesh(std::shared_ptr<Mesh> mesh) {
        mesh_ = std::move(mesh);
        owned_ = mesh_ != nullptr;
    }

    MeshFilter() = default;
    // A copy (an instantiated template) shares the mesh but owns no copy of it.
    MeshFilter(const MeshFilter& other) : Component(other), mesh_(other.mesh_) {}

private:
    std::shared_ptr<Mesh> mesh_;
    bool owned_ = false;
};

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
