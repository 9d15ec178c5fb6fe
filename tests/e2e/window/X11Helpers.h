#pragma once
// The few Xlib calls of the window tests, kept apart: Xlib's macros clash with GoogleTest's names.

#include <cstdint>
#include <string>
#include <vector>

namespace x11_helpers {

// Sends the window manager's close request (WM_DELETE_WINDOW) to the window; false when the
// display cannot be opened.
bool RequestClose(const std::string& display, unsigned long window);
// The window's pixels as 0xRRGGBB, rows from the top; empty when they cannot be read.
std::vector<std::uint32_t> ReadPixels(const std::string& display, unsigned long window, int width,
                                      int height);

}  // namespace x11_helpers
