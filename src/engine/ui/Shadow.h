#pragma once
// Shadow and Outline: mesh modifiers that draw copies of the graphic's quads behind it in the
// effect colour, shifted by the effect distance (Shadow: one copy; Outline: four, at
// (+x, +y), (+x, -y), (-x, +y), (-x, -y)). With useGraphicAlpha the copy's alpha is the
// effect colour's times the original vertex's alpha.
//
// Setters refuse non-finite values with a warning. NOT thread safe: main thread only.

#include <vector>

#include "engine/ui/Graphic.h"

namespace engine {

class Shadow : public BaseMeshEffect {
public:
    Color effectColor() const { return effectColor_; }
    void SetEffectColor(Color color);
    Vector2 effectDistance() const { return effectDistance_; }
    void SetEffectDistance(Vector2 distance);
    bool useGraphicAlpha() const { return useGraphicAlpha_; }
    void SetUseGraphicAlpha(bool use) {
        useGraphicAlpha_ = use;
        SetGraphicDirty();
    }

    void ModifyVertices(std::vector<UIVertex>& vertices) override;

protected:
    // Appends a copy of vertices[0, count) shifted by (x, y) in the effect colour.
    void ApplyShadow(std::vector<UIVertex>& vertices, std::size_t count, float x, float y) const;

private:
    Color effectColor_{0, 0, 0, 0.5f};
    Vector2 effectDistance_{1, -1};
    bool useGraphicAlpha_ = true;
};

class Outline : public Shadow {
public:
    void ModifyVertices(std::vector<UIVertex>& vertices) override;
};

// RectMask2D: clips what the objects below it draw to its rectangle (its own object's
// graphic is not clipped by it). Masks nest: a graphic is clipped to every mask above it.
class RectMask2D : public Component {
public:
    bool RequiresRectTransform() const override { return true; }
};

}  // namespace engine
