/*
 * Builds the quads and triangles of sprite and raw-texture graphics. Image::OnPopulateMesh picks a
 * path by type: a nine-part grid for sliced and tiled images, one rectangle for simple ones, a
 * cropped rectangle or a pie slice for filled ones. The paths share SpriteUv, which gives the
 * sprite's part of its texture, and end in AddRect or AddSlice, which append to the mesh. Sizes in
 * sprite pixels are divided by pixelsPerUnit() before they meet the rectangle, which is in units.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"

namespace engine {
namespace {

struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Divides the sprite's pixel rectangle by the texture size: x 64 and width 32 in a texture 256
// wide give u from 0.25 to 0.375. Without a usable texture the defaults cover the full 0..1 range,
// which also avoids a division by zero.
UvRect SpriteUv(const Sprite* sprite) {
    if (!sprite || !sprite->texture || sprite->texture->width <= 0 || sprite->texture->height <= 0)
        return {};
    const float w = static_cast<float>(sprite->texture->width);
    const float h = static_cast<float>(sprite->texture->height);
    return {sprite->rect.x / w, sprite->rect.y / h, (sprite->rect.x + sprite->rect.width) / w,
            (sprite->rect.y + sprite->rect.height) / h};
}

// A vertex at p inside `area`, its texture coordinates mapped linearly from `uv`.
UIVertex At(Vector2 p, const Rect& area, const UvRect& uv, Color color) {
    const float fx = area.width != 0 ? (p.x - area.x) / area.width : 0;
    const float fy = area.height != 0 ? (p.y - area.y) / area.height : 0;
    return {{p.x, p.y, 0}, color, {uv.u0 + (uv.u1 - uv.u0) * fx, uv.v0 + (uv.v1 - uv.v0) * fy}};
}

void AddRect(Mesh& mesh, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
             float v1, Color c) {
    // Empty and inverted rectangles add nothing, so callers can pass zero-width borders without
    // checking.
    if (x1 <= x0 || y1 <= y0) return;
    mesh.AddQuad({{{x0, y0, 0}, c, {u0, v0}},
                  {{x0, y1, 0}, c, {u0, v1}},
                  {{x1, y1, 0}, c, {u1, v1}},
                  {{x1, y0, 0}, c, {u1, v0}}});
}

bool Finite(float v) {
    return std::isfinite(v);
}

// The point where a ray from c (inside or on the edge of r) leaves r.
Vector2 Exit(const Rect& r, Vector2 c, float degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double dx = std::cos(a), dy = std::sin(a);
    // t is the distance to the nearest side the ray heads for. In a 100 by 50 rectangle with c at
    // its lower-left corner, 45 degrees gives 141.4 to the right side and 70.7 to the top, so the
    // exit is (50, 50). Components within 1e-9 of zero are skipped because cos and sin of right
    // angles are not exactly zero. With no usable side, or a negative distance, the result is c
    // itself.
    double t = 1e30;
    if (dx > 1e-9) t = std::min(t, (r.x + r.width - c.x) / dx);
    if (dx < -1e-9) t = std::min(t, (r.x - c.x) / dx);
    if (dy > 1e-9) t = std::min(t, (r.y + r.height - c.y) / dy);
    if (dy < -1e-9) t = std::min(t, (r.y - c.y) / dy);
    if (t > 1e29 || t < 0) t = 0;
    return {static_cast<float>(c.x + dx * t), static_cast<float>(c.y + dy * t)};
}

// A pie slice of r around c: from `start` degrees, `sweep` degrees (negative: clockwise).
void AddSlice(Mesh& mesh, const Rect& r, Vector2 c, float start, float sweep, const UvRect& uv,
              Color color) {
    if (std::fabs(sweep) < 1e-4f) return;
    const float dir = sweep < 0 ? -1.0f : 1.0f;
    const float span = std::fabs(sweep);
    std::vector<std::pair<float, Vector2>> points;  // by angle from the start
    points.emplace_back(0.0f, Exit(r, c, start));
    const Vector2 corners[4] = {
        {r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    for (const Vector2& corner : corners) {
        const Vector2 d = corner - c;
        // A corner that coincides with the centre, as in a Radial90 fill, has no direction and
        // would give a meaningless angle.
        if (std::fabs(d.x) < 1e-5f && std::fabs(d.y) < 1e-5f) continue;
        float angle = static_cast<float>(std::atan2(d.y, d.x) * 180.0 / std::numbers::pi);
        // Degrees from the start, measured along the sweep, in 0..360. With start 90 and a
        // clockwise sweep, a corner at 0 degrees gives 90; with start -90 counter-clockwise, one
        // at -135 gives -45 and so 315.
        float rel = std::fmod((angle - start) * dir, 360.0f);
        if (rel < 0) rel += 360.0f;
        // Only corners strictly inside the sweep count, since the start and end points are added
        // separately and a corner there would be doubled. Leaving one out would cut the
        // rectangle's corner off with a straight line.
        if (rel > 1e-3f && rel < span - 1e-3f) points.emplace_back(rel, corner);
    }
    points.emplace_back(span, Exit(r, c, start + sweep));
    // The corners were visited in a fixed order, but the fan below needs its rim points in sweep
    // order.
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const int centre = mesh.AddVertex(At(c, r, uv, color));
    int previous = mesh.AddVertex(At(points[0].second, r, uv, color));
    for (std::size_t k = 1; k < points.size(); ++k) {
        const int next = mesh.AddVertex(At(points[k].second, r, uv, color));
        mesh.AddTriangle(centre, previous, next);
        previous = next;
    }
}

// One span of a sliced or tiled image along an axis: from a to b in units, texture
// coordinates t0 to t1.
struct Span {
    float a, b, t0, t1;
};

// The spans along one axis: the low border, the centre (one span, or tiles of `tile` units
// with the last one cut short) and the high border. `edges` are the four positions (rectangle
// start, inner start, inner end, rectangle end) and `coords` their texture coordinates.
std::vector<Span> Spans(const float (&edges)[4], const float (&coords)[4], float tile) {
    std::vector<Span> spans;
    spans.push_back({edges[0], edges[1], coords[0], coords[1]});
    if (tile <= 0) {
        spans.push_back({edges[1], edges[2], coords[1], coords[2]});
    } else {
        // With an inner range of 10 to 45 and tiles of 20, the spans are 10..30 and 30..45. The
        // second takes 15/20 = 0.75 of the centre's texture range, so the pattern is cropped and
        // not squeezed.
        for (float a = edges[1]; a < edges[2]; a += tile) {
            const float b = std::min(a + tile, edges[2]);
            spans.push_back(
                {a, b, coords[1], coords[1] + (coords[2] - coords[1]) * (b - a) / tile});
        }
    }
    spans.push_back({edges[2], edges[3], coords[2], coords[3]});
    return spans;
}

}  // namespace

void Image::SetFillAmount(float amount) {
    // Checked before the clamp, because std::clamp lets a NaN through.
    if (!Finite(amount)) {
        Log::Warning("a non-finite fill amount was refused on '" + name() + "'");
        return;
    }
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
    SetVerticesDirty();
}

// Sprite pixels per interface unit, using the reference of the nearest canvas at or above the
// object, or 100 when there is none. A sprite at 200 under a reference of 100 gives 2, so 64
// pixels become 32 units. The result is positive and finite on every path, and callers divide by
// it without a check.
float Image::pixelsPerUnit() const {
    if (!sprite_) return 1;
    float reference = 100;
    for (Transform* t = transform(); t; t = t->parent()) {
        if (auto* canvas = t->gameObject()->GetComponent<Canvas>()) {
            reference = canvas->referencePixelsPerUnit();
            break;
        }
    }
    const float ppu = sprite_->pixelsPerUnit / (reference > 0 ? reference : 100);
    return ppu > 0 && std::isfinite(ppu) ? ppu : 1;
}

void Image::SetNativeSize() {
    if (!sprite_) return;
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (!rect) return;
    const float ppu = pixelsPerUnit();
    rect->SetSizeDelta({sprite_->rect.width / ppu, sprite_->rect.height / ppu});
    SetVerticesDirty();
}

void Image::OnEnable() {
    Graphic::OnEnable();
    SetLayoutDirty();
}

void Image::OnDisable() {
    SetLayoutDirty();
}

// Sliced and tiled images ask only for room for their two borders on the axis, as their centre can
// take any size: borders of 8 and 8 pixels at 2 pixels per unit give 8. Axis 0 is the width, any
// other value the height.
float Image::PreferredSize(int axis) const {
    if (!sprite_) return 0;
    const float ppu = pixelsPerUnit();
    if (type_ == Type::Sliced || type_ == Type::Tiled) {
        const Vector4 b = sprite_->border;
        return (axis == 0 ? b.x + b.z : b.y + b.w) / ppu;
    }
    return (axis == 0 ? sprite_->rect.width : sprite_->rect.height) / ppu;
}

// Nine parts by the sprite's borders: corners at their size; Sliced stretches the edges and
// the centre, Tiled repeats them at the sprite's size in units.
void Image::PopulateSlicedOrTiled(Mesh& mesh, bool tiled) const {
    const Rect r = GetPixelAdjustedRect();
    const Color c = color();
    const UvRect uv = SpriteUv(sprite_.get());
    const float ppu = pixelsPerUnit();
    const Vector4 b = sprite_ ? sprite_->border : Vector4{};
    float bl = b.x / ppu, bb = b.y / ppu, br = b.z / ppu, bt = b.w / ppu;
    // Borders shrink proportionally when the rectangle is smaller than they are.
    if (bl + br > r.width && bl + br > 0) {
        // Borders of 20 and 40 in a width of 30 give k = 0.5, so they become 10 and 20 and the
        // centre has no width left.
        const float k = r.width / (bl + br);
        bl *= k, br *= k;
    }
    if (bb + bt > r.height && bb + bt > 0) {
        const float k = r.height / (bb + bt);
        bb *= k, bt *= k;
    }
    const float tw = sprite_ && sprite_->texture ? static_cast<float>(sprite_->texture->width) : 1;
    const float th = sprite_ && sprite_->texture ? static_cast<float>(sprite_->texture->height) : 1;
    const float xs[4] = {r.x, r.x + bl, r.x + r.width - br, r.x + r.width};
    const float ys[4] = {r.y, r.y + bb, r.y + r.height - bt, r.y + r.height};
    // These use the full pixel borders, not the shrunken ones, so a corner squeezed into a small
    // rectangle still shows its whole artwork.
    const float us[4] = {uv.u0, uv.u0 + b.x / tw, uv.u1 - b.z / tw, uv.u1};
    const float vs[4] = {uv.v0, uv.v0 + b.y / th, uv.v1 - b.w / th, uv.v1};

    float tileX = 0, tileY = 0;
    if (tiled && sprite_) {
        tileX = (sprite_->rect.width - b.x - b.z) / ppu;
        tileY = (sprite_->rect.height - b.y - b.w) / ppu;
        // A sprite whose borders leave no centre gets one tile over the whole inner length; a zero
        // here would mean stretching to Spans. The negated test also catches a NaN.
        if (!(tileX > 0)) tileX = xs[2] - xs[1];
        if (!(tileY > 0)) tileY = ys[2] - ys[1];
        // Fewer, larger tiles when the rectangle would need too many (the centre's tiles and
        // the edges' together).
        auto count = [](float length, float tile) {
            return tile > 0 ? std::ceil(std::max(length, 0.0f) / tile) : 1.0f;
        };
        for (int doubling = 0; doubling < 128; ++doubling) {
            // 10 by 4 tiles count as 40 in the centre plus 28 along the edges, 68 in all. The axis
            // with more tiles is doubled, which roughly halves its count while the other axis
            // keeps its tile size. The negated comparison ends the loop on a NaN.
            const float nx = count(xs[2] - xs[1], tileX), ny = count(ys[2] - ys[1], tileY);
            if (!(nx * ny + 2 * (nx + ny) > kMaxTiles)) break;
            if (nx >= ny)
                tileX *= 2;
            else
                tileY *= 2;
        }
    }
    const std::vector<Span> columns = Spans(xs, us, tileX);
    const std::vector<Span> rows = Spans(ys, vs, tileY);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // Spans puts a border first and last even when it has no width, so the position alone
        // tells borders from the centre.
        const bool innerRow = y != 0 && y + 1 != rows.size();
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const bool innerColumn = x != 0 && x + 1 != columns.size();
            if (innerRow && innerColumn && !fillCenter_) continue;
            const Span& col = columns[x];
            const Span& row = rows[y];
            AddRect(mesh, col.a, row.a, col.b, row.b, col.t0, row.t0, col.t1, row.t1, c);
        }
    }
}

void Image::OnPopulateMesh(Mesh& mesh) {
    Rect r = GetPixelAdjustedRect();
    const Color c = color();
    const UvRect uv = SpriteUv(sprite_.get());

    // A tiled image without a sprite has nothing to repeat and falls through to the plain
    // rectangle below.
    if (type_ == Type::Sliced || (type_ == Type::Tiled && sprite_)) {
        PopulateSlicedOrTiled(mesh, type_ == Type::Tiled);
        return;
    }

    if (preserveAspect_ && sprite_ && sprite_->rect.width > 0 && sprite_->rect.height > 0 &&
        r.width > 0 && r.height > 0) {
        const float spriteRatio = sprite_->rect.width / sprite_->rect.height;
        const float rectRatio = r.width / r.height;
        auto* rt = dynamic_cast<RectTransform*>(transform());
        const Vector2 pivot = rt ? rt->pivot() : Vector2{0.5f, 0.5f};
        // A 200 by 100 sprite (ratio 2) in a 100 by 100 rectangle gets height 50. The 50 units
        // left over are split by the pivot: at 0.5 the image moves up by 25, at 0 it stays at the
        // bottom.
        if (spriteRatio > rectRatio) {
            const float h = r.width / spriteRatio;
            r.y += (r.height - h) * pivot.y;
            r.height = h;
        } else {
            const float w = r.height * spriteRatio;
            r.x += (r.width - w) * pivot.x;
            r.width = w;
        }
    }

    if (type_ != Type::Filled) {
        AddRect(mesh, r.x, r.y, r.x + r.width, r.y + r.height, uv.u0, uv.v0, uv.u1, uv.v1, c);
        return;
    }

    const float amount = fillAmount_;
    if (amount <= 0) return;
    switch (fillMethod_) {
        case FillMethod::Horizontal: {
            // Position and texture are cut by the same fraction, so the image is revealed and not
            // squashed: 0.25 of a width of 200 draws 50 units with a quarter of the u range. An
            // odd origin keeps the far end instead.
            const float w = r.width * amount;
            const float du = (uv.u1 - uv.u0) * amount;
            if (fillOrigin_ % 2 == 0)
                AddRect(mesh, r.x, r.y, r.x + w, r.y + r.height, uv.u0, uv.v0, uv.u0 + du, uv.v1,
                        c);
            else
                AddRect(mesh, r.x + r.width - w, r.y, r.x + r.width, r.y + r.height, uv.u1 - du,
                        uv.v0, uv.u1, uv.v1, c);
            return;
        }
        case FillMethod::Vertical: {
            const float h = r.height * amount;
            const float dv = (uv.v1 - uv.v0) * amount;
            if (fillOrigin_ % 2 == 0)
                AddRect(mesh, r.x, r.y, r.x + r.width, r.y + h, uv.u0, uv.v0, uv.u1, uv.v0 + dv, c);
            else
                AddRect(mesh, r.x, r.y + r.height - h, r.x + r.width, r.y + r.height, uv.u0,
                        uv.v1 - dv, uv.u1, uv.v1, c);
            return;
        }
        default:
            break;
    }
    // A full radial fill is just the rectangle. Taking it here also keeps sweeps below 360
    // degrees, where the start and end of the slice would meet.
    if (amount >= 1) {
        AddRect(mesh, r.x, r.y, r.x + r.width, r.y + r.height, uv.u0, uv.v0, uv.u1, uv.v1, c);
        return;
    }
    // Radial fills: the centre, the clockwise and the counter-clockwise start angle, the span.
    const float x0 = r.x, x1 = r.x + r.width, y0 = r.y, y1 = r.y + r.height;
    const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    Vector2 centre{mx, my};
    float cw = 0, ccw = 0, span = 360;
    // Must lie in 0..3, as it indexes the four-entry tables below.
    const int o = fillOrigin_;
    if (fillMethod_ == FillMethod::Radial90) {
        span = 90;
        const Vector2 corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        // Each pair of start angles bounds the same quarter from opposite sides. At the lower-left
        // corner, clockwise starts at 90 (up) and counter-clockwise at 0 (right), so both stay
        // inside the rectangle and meet at a full fill.
        const float cws[4] = {90, 0, 270, 180};
        const float ccws[4] = {0, -90, 180, 90};
        centre = corners[o], cw = cws[o], ccw = ccws[o];
    } else if (fillMethod_ == FillMethod::Radial180) {
        span = 180;
        const Vector2 edges[4] = {{mx, y0}, {x0, my}, {mx, y1}, {x1, my}};
        const float cws[4] = {180, 90, 0, 270};
        const float ccws[4] = {0, -90, 180, 90};
        centre = edges[o], cw = cws[o], ccw = ccws[o];
    } else {
        const float starts[4] = {-90, 0, 90, 180};
        cw = ccw = starts[o];
    }
    if (fillClockwise_)
        AddSlice(mesh, r, centre, cw, -span * amount, uv, c);
    else
        AddSlice(mesh, r, centre, ccw, span * amount, uv, c);
}

void RawImage::SetUvRect(Rect rect) {
    if (!Finite(rect.x) || !Finite(rect.y) || !Finite(rect.width) || !Finite(rect.height)) {
        Log::Warning("a non-finite texture rectangle was refused on '" + name() + "'");
        return;
    }
    uvRect_ = rect;
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(Mesh& mesh) {
    const Rect r = GetPixelAdjustedRect();
    // The coordinates come straight from uvRect_ without a clamp, so {0, 0, 2, 1} runs u from 0 to
    // 2.
    AddRect(mesh, r.x, r.y, r.x + r.width, r.y + r.height, uvRect_.x, uvRect_.y,
            uvRect_.x + uvRect_.width, uvRect_.y + uvRect_.height, color());
}

}  // namespace engine
