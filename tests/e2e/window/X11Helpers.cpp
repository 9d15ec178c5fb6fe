/*
 * Both calls open their own connection to the named display and close it before returning, so they
 * share no state and address the window by its id alone.
 */
#include "X11Helpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11_helpers {

bool RequestClose(const std::string& display, unsigned long window) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    // A protocol message carries the protocol atom first and a timestamp second.
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

std::vector<std::uint32_t> ReadPixels(const std::string& display, unsigned long window, int width,
                                      int height) {
    std::vector<std::uint32_t> out;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return out;
    // The window must be viewable and the rectangle must lie within it, or the server answers with
    // BadMatch.
    if (XImage* image = XGetImage(x, window, 0, 0, width, height, AllPlanes, ZPixmap)) {
        out.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width; ++i)
                out.push_back(static_cast<std::uint32_t>(XGetPixel(image, i, y) & 0xFFFFFF));
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return out;
}

}  // namespace x11_helpers
