/*
 * Turns the program's arguments into a filled CommandLine or a one-line error, and supplies the
 * help and version texts. ParseCommandLine walks the arguments once from left to right, storing
 * flags and paths directly and passing numbers through two strict converters before a range check.
 * It prints nothing and does not exit: help and version are only recorded as flags for the caller
 * to act on. Paths are stored as given, without a look at the file system.
 */
#include "CommandLine.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace gamehost {
namespace {

// The whole text must be one finite number. Comparing r.ptr with the end refuses trailing
// characters, so "1.5s" fails although 1.5 was read, and isfinite refuses "inf" and "nan", which
// from_chars accepts. Since out may already be written when the result is false, callers pass a
// local variable.
bool ToDouble(std::string_view text, double& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(out);
}

// Follows the same whole-text rule for decimal integers. Empty text, a leading space or plus sign,
// and a value too large for long long all fail; a minus sign passes, so each caller has to check
// its own lower bound.
bool ToLong(std::string_view text, long long& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Returns a string literal, so the caller must not free it. The options, defaults and examples are
// written out by hand: a change to the branches of ParseCommandLine needs the same change here. A
// closing parenthesis followed directly by a double quote would end the raw string early.
const char* HelpText() {
    return R"(Usage: gamehost --project DIR [options]

Runs a Lua-scripted game project on the desktop, starting with its scene "UpgradeScene".

Options:
  --project DIR        the client project: DIR/HostClient/Assets is the application data
                       folder, DIR/HostClient/Assets/StreamingAssets the packaged read-only
                       content, DIR/HostClient/Assets/Scenes/<Name>.json the scene files,
                       DIR/GameTag.txt the game tag (required)
  --writable DIR       the writable per-app data folder
                       (default $XDG_DATA_HOME/gamehost/<project name>/, or
                       ~/.local/share/gamehost/<project name>/)
  --prefs FILE         the preference store
                       (default $XDG_CONFIG_HOME/gamehost/<project name>/prefs.db, or
                       ~/.config/gamehost/<project name>/prefs.db)
  --settings FILE      deployment settings in TOML (entrance URLs, signing keys, cipher key
                       resource, zip password, store identifiers); built-in development
                       defaults without it
  --headless           run without a window (the screen is drawn only for screenshots);
                       without it a window of the --screen size opens, scaled down to fit the
                       display: the left mouse button is the touch, Escape the back key,
                       closing the window quits, minimising pauses
  --screen WxH         the screen size in pixels (default 750x1334)
  --fps N              the target frame rate (default 60)
  --input FILE         timed input events (touch, tap, key, pause, resume, focus, button, quit,
                       screenshot PATH, tilt X Y), one per line: "<seconds> <event> [arguments]",
                       e.g. "0.50 touch began 100 200", "2.00 screenshot shot.png" (saves the
                       frame as PNG), "3.00 tilt 10 -5" (the gyroscope's attitude in degrees)
  --log                switch the host's log on from the start and show it on the console
                       (engine errors are shown either way)
  --exit-on-scene NAME stop once the scene NAME is active
  --max-seconds S      stop after S seconds of real time
  --max-frames N       stop after N frames
  --screenshot FILE    save the last frame before the run ends as a PNG (a path that cannot be
                       written is an error in the log; the run goes on)
  --audio-out FILE     write the final audio mix to a WAV file (16-bit PCM at the device's
                       rate and channels), also with SDL's dummy audio driver
  --watch              reload a Lua module when its file changes (loose-file run mode only):
                       the module is loaded again and the global onHotReload(moduleName) is
                       called when the scripts define it; a module that fails to load is
                       logged and the previous one stays
  --version            print the host's version
  --help               show this text

The run-mode file is Library/runMode.dat under the current folder.
Exit status: 0 after the application quits or a requested stop; 1 when the start-up cannot
proceed (missing project folder, unknown first scene, unreadable settings or input file);
2 for a bad command line.
)";
}

std::string VersionText() {
    // Starting from a std::string makes each plus append text; two plain literals could not be
    // added this way.
    return std::string("gamehost ") + GAMEHOST_VERSION + "\n";
}

// Returns false at the first problem with error set; out then keeps whatever earlier arguments
// stored, so it should be used only after true. A repeated option overwrites its earlier value.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it and the value is
        // not read as an option. The next argument is taken whatever it looks like, even with
        // leading dashes.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        // Holds the raw value of the numeric options until it has been converted and checked, so
        // out receives only accepted numbers.
        std::string text;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--watch") {
            out.watch = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--log") {
            out.log = true;
        } else if (arg == "--project") {
            if (!value(out.project)) return false;
        } else if (arg == "--writable") {
            if (!value(out.writable)) return false;
        } else if (arg == "--prefs") {
            if (!value(out.prefs)) return false;
        } else if (arg == "--settings") {
            if (!value(out.settings)) return false;
        } else if (arg == "--input") {
            if (!value(out.input)) return false;
        } else if (arg == "--exit-on-scene") {
            if (!value(out.exitOnScene)) return false;
        } else if (arg == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (arg == "--audio-out") {
            if (!value(out.audioOut)) return false;
        } else if (arg == "--screen") {
            if (!value(text)) return false;
            const auto x = text.find('x');
            long long w = 0, h = 0;
            // The search for the x comes first, because with npos the x + 1 below would wrap to 0
            // and select the whole text. "750x1334" splits at index 3 into 750 and 1334; "750x"
            // fails on its empty height, and "1x2x3" on the tail left after 2. The upper limit
            // also guarantees that both casts to int keep the value.
            if (x == std::string::npos || !ToLong(std::string_view(text).substr(0, x), w) ||
                !ToLong(std::string_view(text).substr(x + 1), h) || w < 1 || h < 1 || w > 16384 ||
                h > 16384) {
                error = "--screen needs WxH with positive sizes, e.g. 750x1334";
                return false;
            }
            out.screenWidth = static_cast<int>(w);
            out.screenHeight = static_cast<int>(h);
        } else if (arg == "--fps") {
            long long fps = 0;
            if (!value(text)) return false;
            // The range is tested on the long long, before the narrowing to int, so a huge value
            // is refused instead of being cut to one that looks valid.
            if (!ToLong(text, fps) || fps < 1 || fps > 1000) {
                error = "--fps needs a whole number from 1 to 1000";
                return false;
            }
            out.fps = static_cast<int>(fps);
        } else if (arg == "--max-seconds") {
            double seconds = 0;
            if (!value(text)) return false;
            // Zero is accepted here, unlike for the frame limit below, where the smallest value is
            // 1.
            if (!ToDouble(text, seconds) || seconds < 0) {
                error = "--max-seconds needs a number of seconds";
                return false;
            }
            out.maxSeconds = seconds;
        } else if (arg == "--max-frames") {
            long long frames = 0;
            if (!value(text)) return false;
            if (!ToLong(text, frames) || frames < 1) {
                error = "--max-frames needs a positive whole number";
                return false;
            }
            out.maxFrames = frames;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    // Checked after the loop because --help or --version may come anywhere and lifts the need for
    // a project. An empty value, as in --project "", counts as missing too.
    if (!out.help && !out.version && out.project.empty()) {
        error = "--project DIR is required";
        return false;
    }
    return true;
}

}  // namespace gamehost
