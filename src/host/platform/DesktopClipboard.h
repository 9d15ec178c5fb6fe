#pragma once
// The desktop clipboard: the system clipboard when a display is present, else one kept by the
// process.
//
// With a display ($WAYLAND_DISPLAY or $DISPLAY set) the text goes through the first of
// wl-copy/wl-paste, xclip and xsel found on $PATH, started directly (posix_spawn, no shell)
// with the text on its standard input or read from its standard output. Every copy is also kept
// in the process's own clipboard, which answers a paste when there is no display, no tool, or
// the tool fails or takes longer than two seconds.
//
// Thread safety: safe to call from any thread; the process clipboard is guarded by a lock and
// each system call runs its own child process.

#include <string>

namespace host {

class DesktopClipboard {
public:
    static void Copy(const std::string& text);
    static std::string Paste();

    // True when a display is present and a clipboard tool was found.
    static bool UsesSystemClipboard();
};

}  // namespace host
