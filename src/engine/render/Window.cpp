/*
 * Puts the renderer's finished frame into an SDL window and feeds the window's events to the
 * engine. Opening picks a window size that fits the display. After that, pumping events turns
 * mouse positions into screen positions and passes keys, text, focus, pause and quit on, while
 * presenting copies the renderer's surface into the window. The renderer is held by plain pointer,
 * so it must outlive the window. Nothing here draws a frame: it has to be rendered before it is
 * presented.
 */
#include "engine/render/Window.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/ui/InputField.h"

namespace engine {
namespace {

// Works on key symbols, which follow the keyboard layout, not on physical positions. Both Enter
// keys give Return, so callers cannot tell them apart.
KeyCode ToKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_TAB:
            return KeyCode::Tab;
        default:
            break;
    }
    // Relies on the letters, and the digits below, being consecutive in SDL and in KeyCode alike:
    // SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2. Reordering KeyCode would break this without
    // a compile error.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    return KeyCode::None;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The D-Bus library that SDL opens with the video subsystem keeps one buffer for the life of the
// process (SDL 2.26 never shuts D-Bus down): not ours, so the leak checker is told to skip it in
// every program that opens a window.
extern "C" const char* __lsan_default_suppressions() {
    // The leak checker's runtime finds this function by its C name and matches the pattern against
    // the modules in a leak's call stack.
    return "leak:libdbus-1.so\n";
}
#endif

struct Window::Impl {
    // Borrowed, never deleted here; the SDL window below is owned.
    Renderer* renderer = nullptr;
    SDL_Window* window = nullptr;
    // True between a minimise event and the next restore or show, so that only a pause made by
    // minimising is lifted.
    bool minimised = false;
    ~Impl() {
        if (window) SDL_DestroyWindow(window);
        // The video subsystem stays up until the process ends: shutting it down unloads the
        // system libraries it opened, whose own small leaks (D-Bus) could then no longer be
        // told apart from ours by the leak checker.
    }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::Open(Renderer& renderer, const std::string& title) {
    // The window shows a surface drawn in memory: the display's own image transfer is enough,
    // and no GPU driver (with threads of its own) is loaded to present it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("window: no display: ") + SDL_GetError());
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->renderer = &renderer;
    const int w = renderer.width(), h = renderer.height();
    float scale = 1;
    SDL_Rect usable{0, 0, 0, 0};
    // One factor for both axes keeps the proportions, and the 1 in the minimum prevents enlarging.
    // A 2000x1000 screen on a usable 1000x800 area gives min(1, 0.5, 0.8) = 0.5, so a 1000x500
    // window. If the bounds cannot be read, the scale stays 1.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        scale =
            std::min({1.0f, static_cast<float>(usable.w) / w, static_cast<float>(usable.h) / h});
    }
    // Rounding down keeps the window within the usable area; the lower limit of 1 avoids an empty
    // window.
    const int ww = std::max(1, static_cast<int>(std::floor(w * scale)));
    const int wh = std::max(1, static_cast<int>(std::floor(h * scale)));
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    ww, wh, SDL_WINDOW_SHOWN);
    if (!impl->window) {
        Log::Error(std::string("window: cannot open: ") + SDL_GetError());
        return nullptr;
    }
    // The frame buffer is made now, so the window the display shows is final from here on.
    SDL_GetWindowSurface(impl->window);
    // SDL sends SDL_TEXTINPUT only while text input is active, and PumpEvents takes typed
    // characters from those events alone.
    SDL_StartTextInput();
    Log::Info("window: " + std::to_string(ww) + "x" + std::to_string(wh) + " for a screen of " +
              std::to_string(w) + "x" + std::to_string(h));
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

int Window::windowWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return w;
}

int Window::windowHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return h;
}

int Window::windowX() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    return x;
}

int Window::windowY() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    return y;
}

// Measured from the width alone; the height's ratio can differ slightly because Open rounds each
// side down separately.
float Window::scale() const {
    const int w = windowWidth();
    return impl_->renderer->width() > 0 ? static_cast<float>(w) / impl_->renderer->width() : 1;
}

// Maps the centre of a window pixel (hence the 0.5) to the screen and flips y, since SDL counts
// rows from the top and screen positions start at the bottom. With a 2000x1000 screen in a
// 1000x500 window, pixel (0, 0) becomes (1, 999). Each axis has its own ratio, and the result is
// not clamped.
Vector2 Window::ToScreen(int windowX, int windowY) const {
    const float sx = static_cast<float>(impl_->renderer->width()) / std::max(1, windowWidth());
    const float sy = static_cast<float>(impl_->renderer->height()) / std::max(1, windowHeight());
    return {(windowX + 0.5f) * sx, impl_->renderer->height() - (windowY + 0.5f) * sy};
}

// Empties the whole event queue in one call, handling events in the order SDL queued them.
void Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                App::Quit();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    // SDL also queues SDL_QUIT when the last window closes, so one close can reach
                    // App::Quit twice.
                    case SDL_WINDOWEVENT_CLOSE:
                        App::Quit();
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        impl_->minimised = true;
                        App::SetPaused(true);
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        // A show event can also arrive without an earlier minimise, and must then
                        // leave the pause state alone.
                        if (impl_->minimised) {
                            impl_->minimised = false;
                            App::SetPaused(false);
                        }
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        App::SetFocus(true);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        App::SetFocus(false);
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT  ? 1
                                   : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                          : -1;
                // Buttons other than left, right and middle map to -1 and are dropped.
                if (button >= 0)
                    Input::InjectMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                                             ToScreen(e.button.x, e.button.y));
                break;
            }
            case SDL_MOUSEMOTION:
                Input::InjectMouseMove(ToScreen(e.motion.x, e.motion.y));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Auto-repeat adds no change of state, so a held key is injected as one press and
                // one release.
                if (e.key.repeat) break;
                if (const KeyCode key = ToKey(e.key.keysym.sym); key != KeyCode::None)
                    Input::InjectKey(key, e.type == SDL_KEYDOWN);
                break;
            case SDL_TEXTINPUT:
                // The text lies inside the local event, which the next poll overwrites, so the
                // pointer is good only during this call.
                InputField::SendTextInput(e.text.text);
                break;
            default:
                break;
        }
    }
}

void Window::Present() {
    // Fetched anew for each frame because SDL invalidates the surface when the window is resized.
    // SDL owns it, so it is not freed here.
    SDL_Surface* target = SDL_GetWindowSurface(impl_->window);
    auto* frame = static_cast<SDL_Surface*>(impl_->renderer->surface());
    if (!target || !frame) return;
    // Equal sizes need only a plain copy; otherwise the frame is stretched to fill the window.
    if (target->w == frame->w && target->h == frame->h) {
        SDL_BlitSurface(frame, nullptr, target, nullptr);
    } else {
        SDL_BlitScaled(frame, nullptr, target, nullptr);
    }
    // The blit changes only the surface in memory; this call brings it to the display.
    SDL_UpdateWindowSurface(impl_->window);
}

}  // namespace engine
