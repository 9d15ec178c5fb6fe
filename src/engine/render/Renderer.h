#pragma once
// Renderer: draws the interface into pixels with SDL2's geometry drawing (textured, coloured
// triangles) on SDL's software renderer over a memory surface of the screen size. The window
// shows that surface (scaled down when the window is smaller), so a headless run and a window
// give the same pixels.
//
// One frame (Render):
//   1. the toolkit's pre-draw work (UiLoop::BeforeDraw: scalers, canvas placement, layout);
//   2. every camera with a target texture draws the canvases that name it into its target,
//      then runs its image effects (source -> destination, through temporary targets), and
//      the result is read back into the target's pixels;
//   3. the screen is cleared to black and every active canvas that draws to the screen is
//      drawn in canvas order (Canvas::DrawOrder); a camera-space canvas whose camera has
//      image effects is drawn alone on a clear surface, run through them and laid over the
//      screen with one blend (as if drawn there directly);
//   4. the immediate items of the interface pass (GUILayout) are drawn above everything.
// A graphic is drawn with its mesh (Graphic::GetMesh), its main texture (white without one)
// through its material (Graphics::Filtered), its colour times the alpha of the canvas groups
// above it, clipped to every RectMask2D above it (as a clip rectangle on the screen). The
// vertices of a canvas that a camera draws (screen space with a camera, world space) are
// projected by that camera; triangles with a vertex nearer than its near plane (behind it) or
// all past its far plane are left out, and the canvas is clipped to the camera's viewport.
// Textures are uploaded once per surface and again only when their version changes.
//
// Failures are reported, not raised: a renderer that cannot be made is nullptr (logged); a
// screenshot that cannot be written is an error in the log and false.
// NOT thread safe: main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

class Camera;
class Canvas;
class RenderTexture;

class Renderer {
public:
    // A renderer for a screen of width x height pixels, with nothing on screen.
    static std::unique_ptr<Renderer> Create(int width, int height);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer created last that still exists, or nullptr.
    static Renderer* Current();

    int width() const;
    int height() const;
    // Draws one frame (see above).
    void Render();
    // Step 2 for one camera: its canvases into its target texture, then its image effects
    // (nothing without a target). Camera::Render calls it while this renderer exists.
    void RenderCamera(Camera& camera);
    // The pixels of the last frame: RGBA, rows from the top.
    std::vector<std::uint8_t> ReadPixels() const;
    // The pixel at x, y (origin bottom-left, as screen positions).
    Color GetPixel(int x, int y) const;
    // Writes the last frame as PNG; false (and an error in the log) when it cannot.
    bool SaveScreenshot(const std::string& path) const;

    // The surface of the last frame, for the window to show (an SDL_Surface*).
    void* surface() const;

    // Counters since creation: texture uploads (first and changed), frames drawn.
    std::uint64_t textureUploads() const;
    std::uint64_t framesDrawn() const;

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
