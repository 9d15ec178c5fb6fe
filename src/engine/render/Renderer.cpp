// The renderer on SDL2's software renderer. Every surface (the screen, each camera target, the
// temporary ones of image effects) has its own SDL renderer and its own uploaded textures.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <SDL.h>

#include "engine/base/Log.h"
#include "engine/render/Graphics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GUILayout.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Material.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/TextGenerator.h"
#include "engine/ui/UiLoop.h"

namespace engine {
namespace {

// The renderer created last. It also owns the camera hook, so destroying an earlier one leaves
// both alone.
Renderer* current = nullptr;

// Takes a fraction from 0 to 1, where 0.5 becomes 128. The negated test turns NaN into 0, and
// values of 1 or more stop at 255 before the conversion could wrap.
std::uint8_t Byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// A point of the world mapped onto a surface: x right, y up from the bottom, in pixels.
using Mapper = Vector2 (*)(const Canvas* canvas, Vector3 world);

// Without an event camera the world x and y are already pixels. DrawGraphic makes the same choice
// for its vertices, and the two must agree or masks would shift against the graphics they cut.
Vector2 MapToTarget(const Canvas* canvas, Vector3 world) {
    if (canvas) {
        if (Camera* camera = const_cast<Canvas*>(canvas)->rootCanvas()->eventCamera()) {
            const Vector3 p = camera->WorldToScreenPoint(world);
            return {p.x, p.y};
        }
    }
    return {world.x, world.y};
}

// Inactive means no limit, whatever the numbers say. An active clip whose x1 or y1 does not exceed
// its x0 or y0 is empty and hides everything.
struct Clip {
    bool active = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // surface pixels, y up
};

// One drawing surface: a memory surface, its software renderer, its uploaded textures.
struct Surface {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    // The map is keyed by address, which a new texture may take over once the old one is freed.
    // The weak pointer tells whether it is still the same texture, and the version whether its
    // pixels have changed since the upload.
    struct Uploaded {
        std::weak_ptr<const Texture2D> texture;
        std::uint64_t version = 0;
        SDL_Texture* sdl = nullptr;
    };
    std::unordered_map<const Texture2D*, Uploaded> textures;
    // Not owned. It points at the counter shared by the surfaces of one renderer.
    std::uint64_t* uploads = nullptr;
    // Callers fill vertices and indices, then call Draw, which empties both and keeps their memory
    // for the next graphic. Indices count from the start of `vertices`.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<int> batch;
    std::vector<float> depths;            // of the vertices pushed for one graphic
    std::vector<std::uint8_t> converted;  // upload buffer in the surface's format
    SDL_Texture* white = nullptr;         // the upload of the plain white texture
    bool pendingClear = false;
    Color clearColor = Color::Black();
    // Set by SetClip, so that DrawRect knows whether a fill can reach the whole surface.
    bool clipped = false;

    // Textures belong to the SDL renderer and the renderer draws into the surface, so they are
    // released in that order. The null tests serve a surface that Make gave up on halfway.
    ~Surface() {
        for (auto& [key, entry] : textures)
            SDL_DestroyTexture(entry.sdl);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }

    static std::unique_ptr<Surface> Make(int w, int h, std::uint64_t* uploads) {
        auto s = std::make_unique<Surface>();
        // On each failed return below, the destructor releases whatever has been created so far.
        s->uploads = uploads;
        s->surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s->surface) {
            Log::Error(std::string("renderer: no surface of ") + std::to_string(w) + "x" +
                       std::to_string(h) + ": " + SDL_GetError());
            return nullptr;
        }
        s->renderer = SDL_CreateSoftwareRenderer(s->surface);
        if (!s->renderer) {
            Log::Error(std::string("renderer: no software renderer: ") + SDL_GetError());
            return nullptr;
        }
        SDL_SetRenderDrawBlendMode(s->renderer, SDL_BLENDMODE_BLEND);
        // Shown or copied as it is (the window has no alpha to blend with).
        SDL_SetSurfaceBlendMode(s->surface, SDL_BLENDMODE_NONE);
        return s;
    }
    int width() const { return surface->w; }
    int height() const { return surface->h; }

    // Clearing waits for the first drawing: when that covers the whole surface with an opaque
    // fill (a screen's background), the clear is left out.
    void Clear(Color c) {
        pendingClear = true;
        clearColor = c;
    }
    // Every drawing path calls this before its first SDL draw, and so do the paths that read the
    // surface. The flag makes later calls cheap until the next Clear.
    void ApplyClear() {
        if (!pendingClear) return;
        pendingClear = false;
        SDL_Rect* clip = nullptr;
        SDL_Rect saved;
        // SetClip has already run for the drawing that brought us here. The clip is lifted so that
        // the clear reaches the whole surface, then put back for that drawing.
        if (SDL_RenderIsClipEnabled(renderer)) {
            SDL_RenderGetClipRect(renderer, &saved);
            clip = &saved;
            SDL_RenderSetClipRect(renderer, nullptr);
        }
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, Byte(clearColor.r), Byte(clearColor.g), Byte(clearColor.b),
                               Byte(clearColor.a));
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        if (clip) SDL_RenderSetClipRect(renderer, clip);
    }

    // Frees the uploads of textures that no longer exist. Otherwise they would stay until the same
    // address came up again or the surface was destroyed. The loop takes the next position from
    // erase, as the erased iterator is no longer valid.
    void Forget() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.texture.expired()) {
                SDL_DestroyTexture(it->second.sdl);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    SDL_Texture* Upload(const std::shared_ptr<const Texture2D>& texture) {
        if (!texture || texture->width <= 0 || texture->height <= 0 ||
            texture->pixels.size() < static_cast<std::size_t>(texture->width) * texture->height * 4)
            return nullptr;
        // Creates an empty entry for a texture not seen before. The tests that follow separate
        // three cases: unchanged, which returns at once; same texture with a new version, which
        // keeps its SDL texture and gets new pixels; and a different texture at an old address,
        // which starts afresh.
        Uploaded& entry = textures[texture.get()];
        if (entry.sdl && entry.texture.lock() == texture && entry.version == texture->version())
            return entry.sdl;
        if (entry.sdl && entry.texture.lock() != texture) {
            SDL_DestroyTexture(entry.sdl);
            entry.sdl = nullptr;
        }
        if (!entry.sdl) {
            entry.sdl =
                // In the surface's own format, so that copies convert no pixels.
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  texture->width, texture->height);
            if (!entry.sdl) {
                Log::Error(std::string("renderer: cannot make a texture: ") + SDL_GetError());
                // Removes the entry just created, so that no entry without an SDL texture is left
                // in the map.
                textures.erase(texture.get());
                return nullptr;
            }
            SDL_SetTextureBlendMode(entry.sdl, SDL_BLENDMODE_BLEND);
        }
        converted.resize(static_cast<std::size_t>(texture->width) * texture->height * 4);
        // SDL names packed formats from the highest byte down. On a little-endian machine ABGR8888
        // is therefore the byte order R, G, B, A that the engine's textures use.
        SDL_ConvertPixels(texture->width, texture->height, SDL_PIXELFORMAT_ABGR8888,
                          texture->pixels.data(), texture->width * 4, SDL_PIXELFORMAT_ARGB8888,
                          converted.data(), texture->width * 4);
        SDL_UpdateTexture(entry.sdl, nullptr, converted.data(), texture->width * 4);
        entry.texture = texture;
        entry.version = texture->version();
        // DrawRect compares against this pointer to replace texture copies with plain fills. It is
        // recorded on upload, before the texture can be drawn.
        if (texture == Texture2D::whiteTexture()) white = entry.sdl;
        if (uploads) ++*uploads;
        return entry.sdl;
    }

    void SetClip(const Clip& clip) {
        clipped = clip.active;
        if (!clip.active) {
            SDL_RenderSetClipRect(renderer, nullptr);
            return;
        }
        // Floor of x + 0.5 rounds halves upwards on both sides of zero, so edges shared by two
        // clips land on the same pixel.
        const int x0 = static_cast<int>(std::floor(clip.x0 + 0.5f));
        const int x1 = static_cast<int>(std::floor(clip.x1 + 0.5f));
        // The clip counts y from the bottom and SDL from the top, so y1 gives the top edge. On a
        // surface 100 high, y from 20 to 50 becomes rows 50 to 80.
        const int top = static_cast<int>(std::floor(height() - clip.y1 + 0.5f));
        const int bottom = static_cast<int>(std::floor(height() - clip.y0 + 0.5f));
        SDL_Rect r{x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
        if (r.w == 0 || r.h == 0) r = {-10, -10, 1, 1};  // clips everything away
        SDL_RenderSetClipRect(renderer, &r);
    }

    // Draws the pushed triangle list (positions already mapped to the surface). Pairs of
    // triangles that make an axis-aligned rectangle of one colour (nearly every interface quad:
    // images, glyphs) are drawn as a rectangle fill or a texture copy, which the software
    // renderer does far faster than general triangles; the rest goes through geometry, in order.
    void Draw(SDL_Texture* texture, const Clip& clip) {
        if (vertices.empty()) return;
        // Must come before the rectangles, since DrawRect reads `clipped` to decide whether a
        // pending clear can be dropped.
        SetClip(clip);
        int tw = 1, th = 1;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        batch.clear();
        // Leaves out a trailing incomplete triangle: 8 indices count as 6.
        const std::size_t n = indices.size() - indices.size() % 3;
        std::size_t t = 0;
        for (; t + 6 <= n;) {
            QuadRect q;
            if (AsRect(t, q)) {
                // Triangles collected so far lie below this rectangle, so they are drawn first.
                // Without the flush they would end up on top of it.
                FlushBatch(texture);
                DrawRect(texture, tw, th, q);
                t += 6;
            } else {
                // Moves on by one triangle, not two, so that a rectangle starting at the very next
                // triangle is still found.
                batch.insert(batch.end(), indices.begin() + t, indices.begin() + t + 3);
                t += 3;
            }
        }
        // At most one triangle is left here, too few indices for a rectangle.
        batch.insert(batch.end(), indices.begin() + t, indices.begin() + n);
        FlushBatch(texture);
        vertices.clear();
        indices.clear();
    }

    struct QuadRect {
        float x0, y0, x1, y1;  // surface pixels, y down
        float u0, v0, u1, v1;  // texture coordinates, v down
        SDL_Color color;
    };

    // Looks at the six indices from `t` on and fills `q` only when they describe a plain
    // rectangle. A false result is harmless: the triangle is drawn through geometry instead, only
    // more slowly.
    bool AsRect(std::size_t t, QuadRect& q) const {
        const int* idx = &indices[t];
        int corners[4];
        // Collects the distinct vertices. The usual quad 0, 1, 2, 2, 3, 0 gives the four corners
        // 0, 1, 2, 3; a fifth vertex means that the triangles do not form one quad.
        int count = 0;
        for (int k = 0; k < 6; ++k) {
            const int v = idx[k];
            if (v < 0 || v >= static_cast<int>(vertices.size())) return false;
            bool seen = false;
            for (int j = 0; j < count; ++j)
                seen |= corners[j] == v;
            if (!seen) {
                if (count == 4) return false;
                corners[count++] = v;
            }
        }
        if (count != 4) return false;
        const SDL_Vertex& a = vertices[corners[0]];
        float xs[2] = {a.position.x, a.position.x}, ys[2] = {a.position.y, a.position.y};
        for (int j = 1; j < 4; ++j) {
            const SDL_Vertex& v = vertices[corners[j]];
            xs[0] = std::min(xs[0], v.position.x), xs[1] = std::max(xs[1], v.position.x);
            ys[0] = std::min(ys[0], v.position.y), ys[1] = std::max(ys[1], v.position.y);
            // A fill or a texture copy has one colour for its whole area, so corners of different
            // colours need geometry to blend between them.
            if (std::memcmp(&v.color, &a.color, sizeof(SDL_Color)) != 0) return false;
        }
        constexpr float eps = 1e-3f;
        // A quad with almost no width or height would make both sides match the same corner in the
        // tests below.
        if (xs[1] - xs[0] < eps || ys[1] - ys[0] < eps) return false;
        // Every corner on the rectangle, each with the texture coordinate of its side.
        float us[2] = {-1, -1}, vs[2] = {-1, -1};
        // One bit for each corner of the rectangle, numbered ix * 2 + iy. Only 0xF means that all
        // four are taken, which rules out two vertices sharing a corner.
        int mask = 0;
        for (int j = 0; j < 4; ++j) {
            const SDL_Vertex& v = vertices[corners[j]];
            const int ix = std::fabs(v.position.x - xs[0]) < eps   ? 0
                           : std::fabs(v.position.x - xs[1]) < eps ? 1
                                                                   : -1;
            const int iy = std::fabs(v.position.y - ys[0]) < eps   ? 0
                           : std::fabs(v.position.y - ys[1]) < eps ? 1
                                                                   : -1;
            if (ix < 0 || iy < 0) return false;
            mask |= 1 << (ix * 2 + iy);
            // The first vertex on a side sets the side's coordinate and the other one must agree.
            // This rejects rotated or skewed texture mappings, which a straight copy cannot
            // reproduce.
            if (us[ix] < 0) us[ix] = v.tex_coord.x;
            if (vs[iy] < 0) vs[iy] = v.tex_coord.y;
            if (std::fabs(us[ix] - v.tex_coord.x) > 1e-5f ||
                std::fabs(vs[iy] - v.tex_coord.y) > 1e-5f)
                return false;
        }
        // Texture coordinates that run backwards mean a mirrored image. The source rectangle of a
        // copy cannot express that, so such quads go through geometry.
        if (mask != 0xF || us[0] > us[1] || vs[0] > vs[1]) return false;
        // The two triangles must meet on a diagonal to cover the rectangle.
        auto omitted = [&](const int* tri) {
            for (int j = 0; j < 4; ++j)
                if (tri[0] != corners[j] && tri[1] != corners[j] && tri[2] != corners[j])
                    return corners[j];
            return -1;
        };
        // For 0, 1, 2 and 2, 3, 0 the corners left out are 3 and 1, which lie opposite each other,
        // so the triangles fill the rectangle. For 0, 1, 2 and 1, 2, 3 they are 3 and 0,
        // neighbours on one side: the triangles overlap and leave a gap.
        const int o1 = omitted(idx), o2 = omitted(idx + 3);
        if (o1 < 0 || o2 < 0) return false;
        const SDL_FPoint p1 = vertices[o1].position, p2 = vertices[o2].position;
        if (std::fabs(p1.x - p2.x) < eps || std::fabs(p1.y - p2.y) < eps) return false;
        q = {xs[0], ys[0], xs[1], ys[1], us[0], vs[0], us[1], vs[1], a.color};
        return true;
    }

    void DrawRect(SDL_Texture* texture, int tw, int th, const QuadRect& q) {
        // Edges on whole pixels, each rounded once, so that neighbouring quads (the nine slices
        // of a sliced image) meet without gaps at any scale.
        const int left = static_cast<int>(std::lround(q.x0));
        const int top = static_cast<int>(std::lround(q.y0));
        const int right = static_cast<int>(std::lround(q.x1));
        const int bottom = static_cast<int>(std::lround(q.y1));
        // A quad can vanish in the rounding: x from 10.2 to 10.4 puts both edges at 10, and
        // nothing is drawn.
        if (right <= left || bottom <= top) return;
        const SDL_Rect dst{left, top, right - left, bottom - top};
        // Holds only for an opaque, unclipped fill over the entire surface, after which the
        // cleared colour could not be seen. It is decided before ApplyClear, so that the clear can
        // still be skipped.
        const bool covers = texture == white && q.color.a == 255 && !clipped && q.x0 <= 0 &&
                            q.y0 <= 0 && q.x1 >= width() && q.y1 >= height();
        if (covers) pendingClear = false;
        ApplyClear();
        // Each texel of the white texture is the same, so the texture coordinates do not matter
        // and a fill in the quad's colour gives the same picture. An opaque fill also skips
        // blending.
        if (texture == white) {
            SDL_SetRenderDrawBlendMode(renderer,
                                       q.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer, q.color.r, q.color.g, q.color.b, q.color.a);
            SDL_RenderFillRect(renderer, &dst);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            return;
        }
        const int sx = static_cast<int>(std::lround(q.u0 * tw));
        const int sy = static_cast<int>(std::lround(q.v0 * th));
        // At least one texel is taken in each direction, so a quad that stretches a single point
        // of the texture still has a source to copy from.
        const SDL_Rect src{sx, sy, std::max(1, static_cast<int>(std::lround(q.u1 * tw)) - sx),
                           std::max(1, static_cast<int>(std::lround(q.v1 * th)) - sy)};
        SDL_SetTextureColorMod(texture, q.color.r, q.color.g, q.color.b);
        SDL_SetTextureAlphaMod(texture, q.color.a);
        SDL_RenderCopy(renderer, texture, &src, &dst);
        // The modulation is state of the texture and outlasts the copy, so it is set back to
        // neutral for the next use.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }

    void FlushBatch(SDL_Texture* texture) {
        if (batch.empty()) return;
        ApplyClear();
        // The indices refer to the whole vertex list, so all vertices are passed even when the
        // batch uses only some of them.
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                           batch.data(), static_cast<int>(batch.size()));
        batch.clear();
    }

    // Takes y and v counted from the bottom and stores both counted from the top, as SDL expects.
    // On a surface 100 high, y = 30 becomes 70, and v = 1 becomes 0.
    void Push(Vector2 p, Color c, Vector2 uv) {
        vertices.push_back(SDL_Vertex{SDL_FPoint{p.x, static_cast<float>(height()) - p.y},
                                      SDL_Color{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)},
                                      SDL_FPoint{uv.x, 1.0f - uv.y}});
    }

    // Copies what was drawn into `pixels` (RGBA, rows from the top).
    bool Read(std::vector<std::uint8_t>& pixels) {
        // A surface on which nothing was drawn still has its clear waiting. It is applied now, so
        // that the clear colour is what gets read.
        ApplyClear();
        pixels.assign(static_cast<std::size_t>(width()) * height() * 4, 0);
        SDL_RenderSetClipRect(renderer, nullptr);
        return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(),
                                    width() * 4) == 0;
    }
};

// The camera that draws the canvas, or nullptr when its points are screen pixels already.
Camera* CameraOf(const Canvas* canvas) {
    return canvas ? const_cast<Canvas*>(canvas)->rootCanvas()->eventCamera() : nullptr;
}

// The first rectangle replaces an inactive clip. Rectangles that do not meet leave crossed edges:
// x from 0 to 100 with 120 to 150 gives x0 = 120 and x1 = 100, which SetClip turns into an empty
// clip.
Clip Intersect(Clip clip, float x0, float y0, float x1, float y1) {
    if (!clip.active) return {true, x0, y0, x1, y1};
    clip.x0 = std::max(clip.x0, x0), clip.y0 = std::max(clip.y0, y0);
    clip.x1 = std::min(clip.x1, x1), clip.y1 = std::min(clip.y1, y1);
    return clip;
}

// The masks above the graphic, and the viewport of the camera that draws it.
Clip MaskClip(const Graphic* graphic, const Canvas* canvas) {
    Clip clip;
    if (const Camera* camera = CameraOf(canvas)) {
        const Rect view = camera->pixelRect();
        clip = Intersect(clip, view.x, view.y, view.x + view.width, view.y + view.height);
    }
    const Transform* stop = canvas ? canvas->transform() : nullptr;
    // Starts at the parent, so a mask on the graphic's own object does not cut that graphic.
    for (Transform* t = graphic->transform()->parent(); t; t = t->parent()) {
        auto* mask = t->gameObject()->GetComponent<RectMask2D>();
        if (mask && mask->isActiveAndEnabled()) {
            if (auto* rt = dynamic_cast<RectTransform*>(t)) {
                const Rect r = rt->rect();
                const Vector3 corners[4] = {{r.x, r.y, 0},
                                            {r.x + r.width, r.y, 0},
                                            {r.x, r.y + r.height, 0},
                                            {r.x + r.width, r.y + r.height, 0}};
                // The clip is the upright box around the four mapped corners. A rotated mask
                // therefore cuts along that larger box and not along its own edges.
                float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
                for (const Vector3& c : corners) {
                    const Vector2 p = MapToTarget(canvas, t->TransformPoint(c));
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
                }
                clip = Intersect(clip, x0, y0, x1, y1);
            }
        }
        // Tested after the object has been handled, so a mask on the canvas itself still counts
        // while masks above the canvas do not. Without a canvas the walk goes up to the root.
        if (t == stop) break;
    }
    return clip;
}

void DrawGraphic(Surface& s, Graphic* graphic, const Canvas* canvas) {
    const Mesh& mesh = graphic->GetMesh();
    if (mesh.triangles.empty()) return;
    const float alpha = CanvasGroup::EffectiveAlpha(graphic->gameObject());
    // Leaves before the texture is filtered or uploaded, so a fully faded group costs next to
    // nothing.
    if (alpha <= 0) return;
    const Material* material = graphic->material().get();
    std::shared_ptr<const Texture2D> texture = graphic->mainTexture();
    // The graphic's own texture wins, then the material's, then plain white. Filtering comes after
    // this choice, so a material's tint also reaches graphics without a texture.
    if (!texture && material) texture = material->mainTexture();
    if (!texture) texture = Texture2D::whiteTexture();
    texture = Graphics::Filtered(texture, material);
    SDL_Texture* sdl = s.Upload(texture);
    if (!sdl) return;

    // The object's local plane mapped into the world once (origin and axes); interface
    // transforms are affine in that plane.
    const Transform* t = graphic->transform();
    // Three transformed points are enough: each vertex is then the origin plus x and y times the
    // two axes, instead of a full transform of its own. The vertices' local z is ignored.
    const Vector3 o = t->TransformPoint({0, 0, 0});
    const Vector3 ex = t->TransformPoint({1, 0, 0}) - o;
    const Vector3 ey = t->TransformPoint({0, 1, 0}) - o;
    const Camera* camera = CameraOf(canvas);
    const Color tint = graphic->tint();
    const int n = mesh.vertexCount();
    // Distances in front of the camera, to leave out what is behind it or past its far plane.
    std::vector<float>& depth = s.depths;
    if (camera) depth.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const Vector3 local = mesh.vertices[i];
        const Vector3 world = o + ex * local.x + ey * local.y;
        Vector2 p{world.x, world.y};
        if (camera) {
            const Vector3 q = camera->WorldToScreenPoint(world);
            p = {q.x, q.y};
            depth[static_cast<std::size_t>(i)] = q.z;
        }
        Color c = Graphics::FilteredColor(mesh.colors[i], material);
        // The group's alpha multiplies only the alpha channel, on top of vertex colour, material
        // and tint.
        c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
        s.Push(p, c, mesh.uv[i]);
    }
    if (!camera) {
        // Without a camera there is no depth, so all triangles are kept.
        s.indices.assign(mesh.triangles.begin(), mesh.triangles.end());
    } else {
        const float nearPlane = camera->nearClipPlane(), farPlane = camera->farClipPlane();
        s.indices.clear();
        for (std::size_t tri = 0; tri + 2 < mesh.triangles.size(); tri += 3) {
            // One vertex nearer than the near plane drops the triangle, as nothing here cuts
            // triangles at the plane. Past the far plane all three must lie beyond: with far at
            // 100, depths 90, 120 and 120 are still drawn.
            bool behind = false, beyond = true;
            for (std::size_t k = 0; k < 3; ++k) {
                const int v = mesh.triangles[tri + k];
                // An index outside the mesh counts as depth 0, which drops its triangle when the
                // near plane is above 0.
                const float z = v >= 0 && v < n ? depth[static_cast<std::size_t>(v)] : 0;
                behind |= z < nearPlane;
                beyond &= z > farPlane;
            }
            if (!behind && !beyond)
                s.indices.insert(s.indices.end(), mesh.triangles.begin() + tri,
                                 mesh.triangles.begin() + tri + 3);
        }
    }
    s.Draw(sdl, MaskClip(graphic, canvas));
}

void DrawCanvas(Surface& s, Canvas* canvas) {
    std::vector<Graphic*> graphics;
    canvas->CollectGraphics(graphics);
    for (Graphic* graphic : graphics)
        DrawGraphic(s, graphic, canvas);
}

// The immediate items: a translucent box with white text.
void DrawGui(Surface& s) {
    const auto& items = GUILayout::Items();
    if (items.empty()) return;
    const float h = static_cast<float>(s.height());
    for (const GUILayout::Item& item : items) {
        // Item rectangles count y from the top, while Push wants it from the bottom. On a surface
        // 600 high, an item at y = 10 with height 30 starts at 560.
        const Rect box{item.rect.x, h - item.rect.y - item.rect.height, item.rect.width,
                       item.rect.height};
        const Color back{0.1f, 0.1f, 0.1f, 0.75f};
        s.Push({box.x, box.y}, back, {0, 0});
        s.Push({box.x, box.y + box.height}, back, {0, 1});
        s.Push({box.x + box.width, box.y + box.height}, back, {1, 1});
        s.Push({box.x + box.width, box.y}, back, {1, 0});
        s.indices = {0, 1, 2, 2, 3, 0};
        // The box has to be drawn by itself before the text, since one Draw uses one texture. The
        // empty clip means no limit.
        s.Draw(s.Upload(Texture2D::whiteTexture()), {});

        TextGenerationSettings settings;
        settings.fontSize = GUILayout::kFontSize;
        settings.horizontalOverflow = HorizontalWrapMode::Overflow;
        settings.verticalOverflow = VerticalWrapMode::Overflow;
        settings.richText = false;
        settings.textAnchor = TextAnchor::UpperLeft;
        settings.rect = {box.x + GUILayout::kPadding, box.y + GUILayout::kPadding,
                         box.width - 2 * GUILayout::kPadding, box.height - 2 * GUILayout::kPadding};
        const TextLayout layout = GenerateText(item.text, settings);
        SDL_Texture* atlas = s.Upload(layout.atlas);
        if (!atlas) continue;
        for (int i = 0; i + 1 < layout.characterCount(); ++i) {
            // Each character has four consecutive vertices in the layout. `first` is where they
            // begin in the surface's list, so the second character's triangles start from index 4.
            const int first = static_cast<int>(s.vertices.size());
            for (int k = 0; k < 4; ++k) {
                const UIVertex& v = layout.verts[static_cast<std::size_t>(i) * 4 + k];
                s.Push({v.position.x, v.position.y}, v.color, v.uv0);
            }
            s.indices.insert(s.indices.end(),
                             {first, first + 1, first + 2, first + 2, first + 3, first});
        }
        s.Draw(atlas, {});
    }
}

// Blending onto a transparent surface leaves colours multiplied by their coverage (alpha);
// divided back, the image lays over the screen with one blend, as if drawn there directly.
void Unpremultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Alpha 0 would divide by zero and has no colour to restore, and at 255 nothing changes.
        // In between, a channel of 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
        if (a == 0 || a == 255) continue;
        for (std::size_t k = 0; k < 3; ++k)
            rgba[i + k] =
                static_cast<std::uint8_t>(std::min(255u, (rgba[i + k] * 255u + a / 2) / a));
    }
}

// False for a null camera, so callers may pass on what CameraOf returns.
bool CameraHasEffects(Camera* camera) {
    return camera && SystemInfo::supportsImageEffects() && !camera->imageEffects().empty();
}

// Runs the camera's image effects over `image` (in place), through temporary targets.
void RunEffects(Camera* camera, RenderTexture& image) {
    // The effects work on a copy, and `image` is written only at the end. When no temporary target
    // can be had, it keeps its unprocessed pixels.
    auto source = RenderTexture::GetTemporary(image.width, image.height);
    if (!source) return;
    source->pixels = image.pixels;
    source->Apply();
    for (ImageEffect* effect : camera->imageEffects()) {
        auto destination = RenderTexture::GetTemporary(image.width, image.height);
        // Keeps the result of the effects that have already run.
        if (!destination) break;
        try {
            // An exception from an effect is logged and stops here, so it cannot break off the
            // frame. The chain continues with the destination as the effect left it.
            effect->OnRenderImage(*source, *destination);
        } catch (const std::exception& e) {
            Log::Error(std::string("renderer: an image effect failed: ") + e.what());
        } catch (...) {
            Log::Error("renderer: an image effect failed");
        }
        // The input is released only after the effect has read it, and the output becomes the next
        // input. At most two temporary targets are therefore held by the chain at a time.
        RenderTexture::ReleaseTemporary(source);
        source = destination;
    }
    image.pixels = source->pixels;
    image.Apply();
    RenderTexture::ReleaseTemporary(source);
}

}  // namespace

struct Renderer::Impl {
    std::unique_ptr<Surface> screen;
    // The surface of each camera target; an entry whose target is gone is dropped at the next
    // lookup (targets made for one capture come and go).
    struct TargetEntry {
        std::weak_ptr<RenderTexture> texture;
        std::unique_ptr<Surface> surface;
    };
    std::unordered_map<const RenderTexture*, TargetEntry> targets;
    std::unique_ptr<Surface> scratch;  // a screen-sized surface for cameras with effects
    std::uint64_t uploads = 0;
    std::uint64_t frames = 0;

    Surface* TargetSurface(const std::shared_ptr<RenderTexture>& target) {
        // Expired targets go first, so that their surfaces do not pile up when captures create a
        // target each.
        std::erase_if(targets, [](const auto& entry) { return entry.second.texture.expired(); });
        TargetEntry& entry = targets[target.get()];
        // The surface is made again when the address now belongs to another target or the size has
        // changed. A failed Make leaves a null surface, so the next call tries again.
        if (entry.texture.lock() != target || !entry.surface ||
            entry.surface->width() != target->width || entry.surface->height() != target->height)
            entry = {target, Surface::Make(target->width, target->height, &uploads)};
        return entry.surface.get();
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    current = this;
    // The hook holds a plain pointer to this object, so the destructor has to remove it before the
    // object goes away.
    Camera::SetRenderHook([this](Camera& camera) { RenderCamera(camera); });
}

Renderer::~Renderer() {
    if (current != this) return;
    current = nullptr;
    Camera::SetRenderHook(nullptr);
}

void Renderer::RenderCamera(Camera& camera) {
    const auto target = camera.targetTexture();
    // Cameras without a target are not drawn here: their canvases go straight to the screen in
    // Render.
    if (!target) return;
    UiLoop::BeforeDraw();  // a capture in the middle of a frame sees the current layout
    Surface* s = impl_->TargetSurface(target);
    if (!s) return;
    s->Forget();
    s->Clear(camera.backgroundColor());
    for (Canvas* canvas : Canvas::DrawOrder())
        if (CameraOf(canvas) == &camera) DrawCanvas(*s, canvas);
    // Read goes into a separate buffer, so the target keeps its earlier pixels when reading fails.
    std::vector<std::uint8_t> pixels;
    if (s->Read(pixels)) {
        target->pixels = std::move(pixels);
        target->Apply();
    }
    // The effects need finished pixels, so they come after the surface has been read back, and
    // their result replaces the target's picture.
    if (CameraHasEffects(&camera)) RunEffects(&camera, *target);
}

Renderer* Renderer::Current() {
    return current;
}

std::unique_ptr<Renderer> Renderer::Create(int width, int height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        Log::Error("renderer: a screen of " + std::to_string(width) + "x" + std::to_string(height) +
                   " is refused");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->screen = Surface::Make(width, height, &impl->uploads);
    if (!impl->screen) return nullptr;
    // Gives the screen a defined black content even when it is shown before the first Render.
    impl->screen->Clear(Color::Black());
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

int Renderer::width() const {
    return impl_->screen->width();
}
int Renderer::height() const {
    return impl_->screen->height();
}
void* Renderer::surface() const {
    // The waiting clear is applied and SDL's queued commands are run, so the memory surface holds
    // the finished picture. The renderer keeps ownership; the caller must not free the surface or
    // use it after the renderer is gone.
    impl_->screen->ApplyClear();
    SDL_RenderFlush(impl_->screen->renderer);
    return impl_->screen->surface;
}
std::uint64_t Renderer::textureUploads() const {
    return impl_->uploads;
}
std::uint64_t Renderer::framesDrawn() const {
    return impl_->frames;
}

void Renderer::Render() {
    UiLoop::BeforeDraw();
    ++impl_->frames;
    const std::vector<Canvas*> order = Canvas::DrawOrder();

    // Cameras with a target texture.
    for (Camera* camera : Camera::allCameras())
        RenderCamera(*camera);

    // The screen comes after the camera targets, so a canvas that shows such a target gets this
    // frame's picture of it.
    Surface& screen = *impl_->screen;
    screen.Forget();
    screen.Clear(Color::Black());
    for (Canvas* canvas : order) {
        Camera* camera = CameraOf(canvas);
        // These canvases have already been drawn into their camera's target and do not belong on
        // the screen.
        if (camera && camera->targetTexture()) continue;
        if (!CameraHasEffects(camera)) {
            DrawCanvas(screen, canvas);
            continue;
        }
        // Through the camera's effects: drawn alone on a clear surface, processed, laid over.
        if (!impl_->scratch)
            impl_->scratch = Surface::Make(screen.width(), screen.height(), &impl_->uploads);
        if (!impl_->scratch) continue;
        // The transparent start lets the canvas's coverage end up in the alpha channel, so that
        // what lies below still shows through when the image is laid over the screen.
        impl_->scratch->Clear(Color::Clear());
        DrawCanvas(*impl_->scratch, canvas);
        auto image = RenderTexture::GetTemporary(screen.width(), screen.height());
        if (!image || !impl_->scratch->Read(image->pixels)) continue;
        // Done before the effects, so that they see true colours instead of colours darkened by
        // their own transparency.
        Unpremultiply(image->pixels);
        image->Apply();
        RunEffects(camera, *image);
        const float w = static_cast<float>(screen.width()), h = static_cast<float>(screen.height());
        // Covers the whole screen with one quad in the corner order AsRect accepts, so the image
        // is drawn as a texture copy.
        screen.Push({0, 0}, Color::White(), {0, 0});
        screen.Push({0, h}, Color::White(), {0, 1});
        screen.Push({w, h}, Color::White(), {1, 1});
        screen.Push({w, 0}, Color::White(), {1, 0});
        screen.indices = {0, 1, 2, 2, 3, 0};
        screen.Draw(screen.Upload(image), {});
        RenderTexture::ReleaseTemporary(image);
    }
    // Drawn last, so the immediate items lie on top of every canvas.
    DrawGui(screen);
    // With no canvas and no item nothing has triggered the clear yet, and the previous frame would
    // stay visible.
    screen.ApplyClear();
    SDL_RenderFlush(screen.renderer);
}

std::vector<std::uint8_t> Renderer::ReadPixels() const {
    std::vector<std::uint8_t> pixels;
    impl_->screen->Read(pixels);
    // The screen is opaque: blended copies may leave the stored alpha below 255.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

Color Renderer::GetPixel(int x, int y) const {
    const int w = width(), h = height();
    if (x < 0 || y < 0 || x >= w || y >= h) return Color::Clear();
    std::uint8_t p[4] = {0, 0, 0, 0};
    // y counts from the bottom and SDL's rows from the top: on a screen 600 high, y = 0 is row
    // 599. The alpha returned is the stored one, without the 255 that ReadPixels writes.
    SDL_Rect r{x, h - 1 - y, 1, 1};
    SDL_RenderReadPixels(impl_->screen->renderer, &r, SDL_PIXELFORMAT_ABGR8888, p, 4);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool Renderer::SaveScreenshot(const std::string& path) const {
    auto texture = std::make_shared<Texture2D>("screenshot", width(), height(), ReadPixels());
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    if (png.empty()) {
        Log::Error("screenshot: cannot encode the frame as PNG for " + path);
        return false;
    }
    // The image is written beside the final name and renamed once complete, so a failed write does
    // not leave half a picture under `path`.
    const std::string temporary = path + ".part";
    SDL_RWops* out = SDL_RWFromFile(temporary.c_str(), "wb");
    if (!out) {
        Log::Error("screenshot: cannot write " + path + ": " + SDL_GetError());
        return false;
    }
    const bool written = SDL_RWwrite(out, png.data(), 1, png.size()) == png.size();
    // Closing can report a write error that was still buffered, so its result counts as well. The
    // file is closed before it is renamed or removed, whether or not the write succeeded.
    const bool closed = SDL_RWclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        Log::Error("screenshot: cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace engine
