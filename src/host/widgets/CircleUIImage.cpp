/*
 * Builds a disc, sector or ring mesh around the pivot and answers touch tests against the same
 * outline. Setters store a value and mark the vertices dirty; the mesh build then reads the fields
 * and refills the two point lists, which the touch test reads later. A touch is therefore judged
 * by the last mesh built, not by fields changed since. Sprite choice, texture and layout size come
 * from the base class.
 */
#include "host/widgets/CircleUIImage.h"

#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"

namespace host {
namespace {

// True means the setter must return and keep its old value. A NaN that got through would reach the
// float-to-int conversion or the vertex positions in OnPopulateMesh.
bool Refused(float value, const char* what) {
    if (std::isfinite(value)) return false;
    engine::Log::Warning(std::string("CircleUIImage: a non-finite ") + what + " was refused");
    return true;
}

}  // namespace

// --- BaseUIImage ------------------------------------------------------------------------------

void BaseUIImage::SetSprite(std::shared_ptr<const engine::Sprite> sprite) {
    m_Sprite = std::move(sprite);
    SetVerticesDirty();
}

void BaseUIImage::SetOverrideSprite(std::shared_ptr<const engine::Sprite> sprite) {
    m_OverrideSprite = std::move(sprite);
    SetVerticesDirty();
}

std::shared_ptr<const engine::Texture2D> BaseUIImage::mainTexture() const {
    const auto& shown = overrideSprite();
    return shown && shown->texture ? shown->texture : engine::Texture2D::whiteTexture();
}

float BaseUIImage::pixelsPerUnit() const {
    const float spritePixels = m_Sprite ? m_Sprite->pixelsPerUnit : 100;
    float reference = 100;
    if (gameObject()) {
        // The search starts at the image's own object and climbs the parents, so the nearest
        // canvas decides.
        for (engine::Transform* t = transform(); t; t = t->parent()) {
            if (auto* canvas = t->gameObject()->GetComponent<engine::Canvas>()) {
                reference = canvas->referencePixelsPerUnit();
                break;
            }
        }
    }
    // A reference of zero or less falls back to 100, which avoids a division by zero. A sprite of
    // 200 pixels per unit on a canvas of 100 gives 2, so a 64-pixel-wide sprite prefers 32 units.
    return spritePixels / (reference > 0 ? reference : 100);
}

float BaseUIImage::preferredWidth() const {
    const auto& shown = overrideSprite();
    return shown ? shown->rect.width / pixelsPerUnit() : 0;
}

float BaseUIImage::preferredHeight() const {
    const auto& shown = overrideSprite();
    return shown ? shown->rect.height / pixelsPerUnit() : 0;
}

// --- CircleUIImage ----------------------------------------------------------------------------

void CircleUIImage::SetFillPercent(float value) {
    if (Refused(value, "fillPercent")) return;
    fillPercent = value;
    SetVerticesDirty();
}

void CircleUIImage::SetFill(bool value) {
    fill = value;
    SetVerticesDirty();
}

void CircleUIImage::SetThickness(float value) {
    if (Refused(value, "thickness")) return;
    thickness = value;
    SetVerticesDirty();
}

void CircleUIImage::SetSegements(int value) {
    segements = value;
    SetVerticesDirty();
}

void CircleUIImage::Update() {
    const float half = GetPixelAdjustedRect().width * 0.5f;
    // std::clamp needs its upper bound to be no less than the lower, hence the inner max for a
    // negative width. With width 8 the default thickness of 5 becomes 4.
    const float clamped = std::clamp(thickness, 0.0f, std::max(half, 0.0f));
    // Marking the vertices dirty only on a change avoids a mesh rebuild every frame.
    if (clamped != thickness) {
        thickness = clamped;
        SetVerticesDirty();
    }
}

void CircleUIImage::OnPopulateMesh(engine::Mesh& mesh) {
    // The lists are cleared before the early returns, so a build that yields no mesh leaves no old
    // outline for the touch test.
    innerVertices.clear();
    outterVertices.clear();
    if (segements < 1) return;
    const engine::Rect rect = GetPixelAdjustedRect();
    engine::Vector2 pivot{0.5f, 0.5f};
    if (auto* rt = dynamic_cast<engine::RectTransform*>(transform())) pivot = rt->pivot();
    const float outer = rect.width * pivot.x;
    // `n` is the number of points on each circle. With 30 segements and fillPercent 0.5 it is 15,
    // and the points lie 12 degrees apart from 0 to 168.
    const int n = static_cast<int>(std::floor(fillPercent * static_cast<float>(segements)));
    if (n < 1) return;
    const float step = 2 * std::numbers::pi_v<float> / static_cast<float>(segements);

    // The override sprite's outer texture coordinates. Without a sprite every vertex samples
    // the middle of the plain white texture: a corner coordinate makes the software
    // rasteriser sample outside the texture for triangles whose coordinates are all equal.
    engine::Vector4 outerUv{0.5f, 0.5f, 0.5f, 0.5f};
    if (const auto& shown = overrideSprite(); shown && shown->texture) {
        const float tw = static_cast<float>(shown->texture->width);
        const float th = static_cast<float>(shown->texture->height);
        outerUv = {shown->rect.x / tw, shown->rect.y / th, (shown->rect.x + shown->rect.width) / tw,
                   (shown->rect.y + shown->rect.height) / th};
    }
    const float uWidth = outerUv.z - outerUv.x, vHeight = outerUv.w - outerUv.y;
    const engine::Vector2 uvCentre{(outerUv.x + outerUv.z) * 0.5f, (outerUv.y + outerUv.w) * 0.5f};
    const engine::Color c = color();
    // Positions are relative to the pivot, and the offset is scaled from rectangle size to texture
    // size. With a width of 100 and a sprite covering its whole texture, x = 50 gives u = 0.5 + 50
    // / 100 = 1. A zero-sized side keeps the centre coordinate instead of dividing by zero.
    const auto add = [&](engine::Vector3 p) {
        const engine::Vector2 uv{
            uvCentre.x + (rect.width != 0 ? p.x * (uWidth / rect.width) : 0),
            uvCentre.y + (rect.height != 0 ? p.y * (vHeight / rect.height) : 0)};
        return mesh.AddVertex(p, c, uv);
    };
    const auto at = [&](float radius, int k) {
        const float angle = step * static_cast<float>(k);
        return engine::Vector3{radius * std::cos(angle), radius * std::sin(angle), 0};
    };
    // Only a fillPercent of exactly 1 joins the last point to the first; otherwise the shape stays
    // open.
    const bool whole = fillPercent == 1;
    if (fill) {
        // The centre is vertex 0, so circle point k becomes vertex k + 1. For n = 4 the fan is
        // (1,0,2), (2,0,3), (3,0,4), and a whole disc adds (4,0,1). The centre must be added first
        // for these indices to hold.
        add({0, 0, 0});
        for (int k = 0; k < n; ++k) {
            outterVertices.push_back(at(outer, k));
            add(outterVertices.back());
        }
        for (int k = 1; k < n; ++k)
            mesh.AddTriangle(k, 0, k + 1);
        if (whole) mesh.AddTriangle(n, 0, 1);
        return;
    }
    const float inner = outer - thickness;
    // Inner and outer points alternate: vertex 2k is inner and 2k + 1 outer. The triangle indices
    // below depend on this order.
    for (int k = 0; k < n; ++k) {
        innerVertices.push_back(at(inner, k));
        add(innerVertices.back());
        outterVertices.push_back(at(outer, k));
        add(outterVertices.back());
    }
    // Two triangles fill the band between neighbouring pairs; for k = 0 they are (1,0,3) and
    // (0,2,3).
    for (int k = 0; k + 1 < n; ++k) {
        mesh.AddTriangle(2 * k + 1, 2 * k, 2 * k + 3);
        mesh.AddTriangle(2 * k, 2 * k + 2, 2 * k + 3);
    }
    // The closing piece joins the last pair to vertices 0 and 1; for n = 4 it is (7,6,1) and
    // (6,0,1).
    if (whole) {
        mesh.AddTriangle(2 * n - 1, 2 * n - 2, 1);
        mesh.AddTriangle(2 * n - 2, 0, 1);
    }
}

int CircleUIImage::RayCrossing(engine::Vector2 p, const std::vector<engine::Vector3>& vertices) {
    int crossings = 0;
    const std::size_t count = vertices.size();
    for (std::size_t i = 0; i < count; ++i) {
        const engine::Vector3 a = vertices[i], b = vertices[(i + 1) % count];
        // Each edge includes its lower end and excludes its upper one, so a ray through a shared
        // corner is not counted twice. Horizontal edges never qualify, which keeps the division
        // below from being by zero.
        const bool within = (p.y >= a.y && p.y < b.y) || (p.y >= b.y && p.y < a.y);
        if (!within) continue;
        // The x where the edge meets the height of p: for a = (4,0), b = (2,2) and p = (0,1) it is
        // 3, so the edge is crossed.
        const float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (p.x < x) ++crossings;
    }
    return crossings;
}

bool CircleUIImage::Contains(engine::Vector2 p, const std::vector<engine::Vector3>& outterVertices,
                             const std::vector<engine::Vector3>& innerVertices) {
    // In the hole of a whole ring each polygon is crossed once, and the even sum 2 means a miss;
    // in the band the sum is odd. For a disc the inner list is empty and adds 0.
    return (RayCrossing(p, innerVertices) + RayCrossing(p, outterVertices)) % 2 == 1;
}

bool CircleUIImage::IsRaycastLocationValid(engine::Vector2 screenPoint,
                                           const engine::Camera* eventCamera) const {
    if (!overrideSprite()) return true;
    auto* rect = dynamic_cast<engine::RectTransform*>(transform());
    if (rect == nullptr) return true;
    engine::Vector2 local;
    // The stored points are in local coordinates, so the screen point is converted first; a failed
    // conversion counts as a miss.
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint,
                                                                          eventCamera, local))
        return false;
    return Contains(local, outterVertices, innerVertices);
}

bool CircleUIImage::IsRaycastLocationValid(engine::Vector2 screenPoint) const {
    // The camera stays null when the image has no object or no canvas is found.
    const engine::Camera* camera = nullptr;
    if (gameObject()) {
        if (engine::Canvas* canvas = engine::Canvas::BatchOf(gameObject()))
            camera = canvas->eventCamera();
    }
    return IsRaycastLocationValid(screenPoint, camera);
}

}  // namespace host
