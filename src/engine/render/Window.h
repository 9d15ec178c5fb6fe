#pragma once
// Window: an SDL window that shows the renderer's frames and feeds the window's input to the
// engine. The window has the screen size, scaled down (keeping the proportions) when the
// display's usable area is smaller; frames are drawn at the screen size and scaled into it.
//
// Events (PumpEvents, once per frame at the input stage):
//   left mouse button    the one touch: began on press, moved while held, ended on release
//                        (stationary in between, by Input), at screen pixels with the origin
//                        at the bottom left, the window's scaling undone
//   keys                 Escape (the back key), Return, Backspace, arrows and letters to Input
//   text input           to the focused input field (InputField::SendTextInput)
//   closing the window   App::Quit, as SIGTERM does
//   minimise / restore   pause / resume (App::SetPaused)
//   keyboard focus       App::SetFocus
//
// Failures are reported, not raised: Open gives nullptr (logged) without a display.
// NOT thread safe: main thread only.

#include <memory>
#include <string>

#include "engine/base/Math.h"

namespace engine {

class Renderer;

class Window {
public:
    static std::unique_ptr<Window> Open(Renderer& renderer, const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void PumpEvents();
    // Shows the renderer's last frame.
    void Present();

    // Window size over screen size (1 when the window is not scaled).
    float scale() const;
    int windowWidth() const;
    int windowHeight() const;
    // The client area's top-left corner on the display.
    int windowX() const;
    int windowY() const;
    // A point of the window (pixels from its top-left corner) in screen pixels (bottom-left).
    Vector2 ToScreen(int windowX, int windowY) const;

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
