/*
 * Caches the mesh of a graphic and rebuilds it on demand. Setters only raise dirty_; GetMesh does
 * the work when the flag is up or the rectangle differs from the one last built, letting the
 * graphic fill the mesh before its modifiers rewrite it. A modifier reaches back through
 * SetGraphicDirty, so its own changes take the same path.
 */
#include "engine/ui/Graphic.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace {

std::uint64_t meshBuilds = 0;

bool Finite(Color c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

}  // namespace

void Graphic::SetColor(Color color) {
    if (!Finite(color)) {
        Log::Warning("a colour with a non-finite channel was refused on '" + name() + "'");
        return;
    }
    if (color == color_) return;
    color_ = color;
    dirty_ = true;
}

void Graphic::SetLayoutDirty() {
    if (transform() != nullptr && transform()->isRect())
        LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

Rect Graphic::GetPixelAdjustedRect() const {
    auto* rect = dynamic_cast<RectTransform*>(transform());
    return rect ? rect->rect() : Rect{};
}

const Mesh& Graphic::GetMesh() {
    // Runs before dirty_ is read, so a subclass that marks itself here is rebuilt in this same
    // call.
    CheckDirty();
    const Rect rect = GetPixelAdjustedRect();
    if (!dirty_ && rect == builtRect_) return mesh_;
    // Cleared before the build, so a SetVerticesDirty made during OnPopulateMesh or ModifyMesh
    // survives and causes another rebuild at the next GetMesh.
    dirty_ = false;
    builtRect_ = rect;
    ++meshBuilds;
    // The mesh object is reused, so the old shape has to go first.
    mesh_.Clear();
    OnPopulateMesh(mesh_);
    if (gameObject()) {
        for (BaseMeshEffect* effect : gameObject()->GetComponents<BaseMeshEffect>()) {
            if (effect->isActiveAndEnabled()) effect->ModifyMesh(mesh_);
        }
    }
    return mesh_;
}

std::uint64_t Graphic::meshBuildCount() {
    return meshBuilds;
}

void Graphic::OnPopulateMesh(Mesh& mesh) {
    const Rect r = GetPixelAdjustedRect();
    const Color c = color();
    mesh.AddQuad({{{r.x, r.y, 0}, c, {0, 0}},
                  {{r.x, r.y + r.height, 0}, c, {0, 1}},
                  {{r.x + r.width, r.y + r.height, 0}, c, {1, 1}},
                  {{r.x + r.width, r.y, 0}, c, {1, 0}}});
}

void BaseMeshEffect::ModifyMesh(Mesh& mesh) {
    std::vector<UIVertex> stream = mesh.GetVertexStream();
    ModifyVertices(stream);
    mesh.SetVertexStream(stream);
}

Graphic* BaseMeshEffect::graphic() const {
    return GetComponent<Graphic>();
}

void BaseMeshEffect::SetGraphicDirty() const {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

}  // namespace engine
