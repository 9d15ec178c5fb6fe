#pragma once
// BaseUIImage: a minimal sprite graphic (a sprite and an override sprite) on which
// CircleUIImage builds its shapes. overrideSprite reads the override, or the sprite without
// one; the main texture is that sprite's texture (the plain white one without a sprite);
// pixelsPerUnit = sprite pixels per unit (100 without) / the canvas's reference pixels per unit
// (100 without a canvas). As a layout element: minimum 0, preferred the sprite's size in
// units (0 without), flexible -1, priority 0. Every point is a hit.
//
// CircleUIImage: a filled disc or sector (`fill`) or a ring of width `thickness`, of
// floor(fillPercent x segements) segments of 2 pi / segements from angle 0, with the outer
// radius rectangle width x pivot x around the pivot. `thickness` is clamped every frame to
// [0, half the rectangle's width]. Texture coordinates map the rectangle onto the override
// sprite's part of its texture (without a sprite: the middle of the plain white texture). Each mesh
// build replaces the polygon points kept for the touch test (`outterVertices`, and `innerVertices`
// for a ring); `segements` below 1 gives no mesh. The touch test: without a sprite every point
// hits; otherwise a point hits when a ray from it towards +x crosses the edges of the two polygons
// an odd number of times.
//
// Setters refuse non-finite values with a warning. NOT thread safe: main thread only.

#include <memory>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {
class Camera;
}  // namespace engine

namespace host {

class BaseUIImage : public engine::Graphic, public engine::ILayoutElement {
public:
    const std::shared_ptr<const engine::Sprite>& sprite() const { return m_Sprite; }
    void SetSprite(std::shared_ptr<const engine::Sprite> sprite);
    const std::shared_ptr<const engine::Sprite>& overrideSprite() const {
        return m_OverrideSprite ? m_OverrideSprite : m_Sprite;
    }
    void SetOverrideSprite(std::shared_ptr<const engine::Sprite> sprite);
    std::shared_ptr<const engine::Texture2D> mainTexture() const override;
    float pixelsPerUnit() const;

    float minWidth() const override { return 0; }
    float minHeight() const override { return 0; }
    float preferredWidth() const override;
    float preferredHeight() const override;
    float flexibleWidth() const override { return -1; }
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }

    bool IsRaycastLocationValid(engine::Vector2 screenPoint) const override { return true; }

    std::shared_ptr<const engine::Sprite> m_Sprite;
    std::shared_ptr<const engine::Sprite> m_OverrideSprite;
};

class CircleUIImage : public BaseUIImage {
public:
    float fillPercent = 1;
    bool fill = true;
    float thickness = 5;
    int segements = 30;
    std::vector<engine::Vector3> innerVertices;
    std::vector<engine::Vector3> outterVertices;

    void SetFillPercent(float value);
    void SetFill(bool value);
    void SetThickness(float value);
    void SetSegements(int value);

    // The touch test with the camera that sees the canvas (nullptr for an overlay canvas).
    bool IsRaycastLocationValid(engine::Vector2 screenPoint,
                                const engine::Camera* eventCamera) const;
    // The same with the camera of the canvas the image is on.
    bool IsRaycastLocationValid(engine::Vector2 screenPoint) const override;
    // Whether the local point is inside: odd crossings of both polygons together.
    static bool Contains(engine::Vector2 p, const std::vector<engine::Vector3>& outterVertices,
                         const std::vector<engine::Vector3>& innerVertices);
    // Edges of the closed polygon crossed by a ray from p towards +x.
    static int RayCrossing(engine::Vector2 p, const std::vector<engine::Vector3>& vertices);

protected:
    void Update() override;
    void OnPopulateMesh(engine::Mesh& mesh) override;
};

}  // namespace host
