/*
 * Grows a graphic's vertex list with shifted, tinted copies that are drawn beneath it. ApplyShadow
 * appends one copy per call, and each ModifyVertices then rotates the copies ahead of the
 * originals. Accepted setter values mark the graphic dirty; refused ones leave the old value in
 * place.
 */
#include "engine/ui/Shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"

namespace engine {

void Shadow::SetEffectColor(Color color) {
    if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b) ||
        !std::isfinite(color.a)) {
        Log::Warning("a non-finite effect colour was refused on '" + name() + "'");
        return;
    }
    effectColor_ = color;
    SetGraphicDirty();
}

void Shadow::SetEffectDistance(Vector2 distance) {
    if (!std::isfinite(distance.x) || !std::isfinite(distance.y)) {
        Log::Warning("a non-finite effect distance was refused on '" + name() + "'");
        return;
    }
    effectDistance_ = distance;
    SetGraphicDirty();
}

void Shadow::ApplyShadow(std::vector<UIVertex>& vertices, std::size_t count, float x,
                         float y) const {
    for (std::size_t i = 0; i < count; ++i) {
        // Taken by value: push_back may reallocate, which would leave a reference into the vector
        // dangling.
        UIVertex v = vertices[i];
        v.position.x += x;
        v.position.y += y;
        // An effect alpha of 0.5 over a vertex alpha of 0.8 gives 0.4.
        const float alpha = useGraphicAlpha_ ? effectColor_.a * v.color.a : effectColor_.a;
        v.color = {effectColor_.r, effectColor_.g, effectColor_.b, alpha};
        vertices.push_back(v);
    }
}

void Shadow::ModifyVertices(std::vector<UIVertex>& vertices) {
    const std::size_t count = vertices.size();
    ApplyShadow(vertices, count, effectDistance_.x, effectDistance_.y);
    // The copy is drawn first, under the original.
    std::rotate(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(count),
                vertices.end());
}

void Outline::ModifyVertices(std::vector<UIVertex>& vertices) {
    // Fixed before the first copy, so all four passes read the originals: 6 vertices grow to 30,
    // and the rotation leaves 24 copies, then the 6 originals.
    const std::size_t count = vertices.size();
    const Vector2 d = effectDistance();
    ApplyShadow(vertices, count, d.x, d.y);
    ApplyShadow(vertices, count, d.x, -d.y);
    ApplyShadow(vertices, count, -d.x, d.y);
    ApplyShadow(vertices, count, -d.x, -d.y);
    std::rotate(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(count),
                vertices.end());
}

}  // namespace engine
