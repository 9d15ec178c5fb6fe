#pragma once
// Graphic: the base of every drawn interface component (Image, RawImage, Text and the widgets
// that draw their own shapes). It has a colour, an optional material (none: the default
// interface material), a main texture (none: the plain white texture), a hit-test switch
// (`raycastTarget`) and an optional hit filter.
//
// Mesh: GetMesh() returns the mesh to draw, rebuilt only when the graphic was marked dirty
// (SetVerticesDirty; colour, texture and shape setters do it) or its rectangle changed. A
// rebuild runs OnPopulateMesh (a subclass overrides it to build its own shape) and then every
// enabled mesh modifier (BaseMeshEffect) on the same object, in component order. Positions are
// in the graphic's local space (the RectTransform's rectangle, relative to its pivot).
//
// Hits: the event system asks raycastTarget() and, for a point inside the rectangle,
// IsRaycastLocationValid(screenPoint). A subclass may override it; otherwise a filter set with
// SetRaycastFilter decides (none: every point is valid).
//
// Failures are reported, not raised: a non-finite colour is refused with a warning.
// NOT thread safe: main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Mesh.h"

namespace engine {

class Material;

class Graphic : public Component {
public:
    Color color() const { return color_; }
    void SetColor(Color color);
    // A multiplier applied when drawing, on top of the mesh colours (like the canvas group
    // alpha): a Selectable's colour tint sets it. White (no change) by default.
    Color tint() const { return tint_; }
    void SetTint(Color tint) { tint_ = tint; }

    // The material; nullptr draws with the default interface material.
    const std::shared_ptr<Material>& material() const { return material_; }
    void SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }

    // The texture the mesh's coordinates refer to; nullptr means the plain white texture.
    virtual std::shared_ptr<const Texture2D> mainTexture() const { return nullptr; }

    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool target) { raycastTarget_ = target; }
    using RaycastFilter = std::function<bool(Vector2 screenPoint)>;
    void SetRaycastFilter(RaycastFilter filter) { raycastFilter_ = std::move(filter); }
    // Whether a hit at this screen point (pixels, origin bottom-left) counts.
    virtual bool IsRaycastLocationValid(Vector2 screenPoint) const {
        return !raycastFilter_ || raycastFilter_(screenPoint);
    }

    // Marks the mesh for a rebuild before the next draw.
    void SetVerticesDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // The mesh to draw (see above).
    const Mesh& GetMesh();

    // The rectangle of the object's RectTransform (an empty one without it).
    Rect GetPixelAdjustedRect() const;

    bool RequiresRectTransform() const override { return true; }

    // Mesh rebuilds of every graphic since the start (for the benchmarks and tests).
    static std::uint64_t meshBuildCount();

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;

    // Builds the mesh; the default is one quad over the rectangle in the colour, texture
    // coordinates 0..1.
    virtual void OnPopulateMesh(Mesh& mesh);
    // Called by GetMesh before the dirty check; a subclass marks itself dirty here when
    // something it depends on changed outside its setters.
    virtual void CheckDirty() {}
    // Marks the layout above the object for a rebuild (a graphic whose size feeds the layout
    // calls it when that size may have changed).
    void SetLayoutDirty();

    void OnEnable() override { dirty_ = true; }

private:
    Color color_ = Color::White();
    Color tint_ = Color::White();
    std::shared_ptr<Material> material_;
    bool raycastTarget_ = true;
    RaycastFilter raycastFilter_;
    bool dirty_ = true;
    Rect builtRect_{};
    Mesh mesh_;
};

// A mesh modifier: a component beside a graphic that rewrites its mesh after every rebuild.
// Override ModifyVertices to work on the vertex stream (quads as six vertices), or ModifyMesh
// to rebuild the mesh. Enabling, disabling or destroying the modifier marks the graphic dirty;
// so must a setter of the modifier's own fields (SetGraphicDirty).
class BaseMeshEffect : public Component {
public:
    // The default turns the mesh into its vertex stream, calls ModifyVertices and puts the
    // stream back.
    virtual void ModifyMesh(Mesh& mesh);
    virtual void ModifyVertices(std::vector<UIVertex>& vertices) {}

    // The graphic on the same object, or nullptr.
    Graphic* graphic() const;
    bool RequiresRectTransform() const override { return true; }

protected:
    BaseMeshEffect() = default;
    BaseMeshEffect(const BaseMeshEffect&) = default;
    void SetGraphicDirty() const;
    void OnEnable() override { SetGraphicDirty(); }
    void OnDisable() override { SetGraphicDirty(); }
};

}  // namespace engine
