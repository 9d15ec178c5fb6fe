#pragma once
// InputScript: timed input events read from a text file, for unattended runs (gamehost --input).
//
// One event per line: the time in seconds since the start of the run, the event, its
// arguments. Blank lines and lines starting with '#' are ignored; words are separated by spaces.
//
//   0.50 touch began 100 200 [finger]   a touch phase (began, moved, stationary, ended, canceled)
//                                       at pixel x y from the bottom-left; finger defaults to 0
//   0.50 tap 100 200                    touch began, then ended in the next frame
//   1.00 key down Escape                a key goes down (names as KeyCode: Escape, A, Alpha1...)
//   1.10 key up Escape
//   1.00 key press Escape               down, then up in the next frame
//   2.00 pause                          the application is paused (OnApplicationPause(true))
//   2.50 resume                         ... and resumed
//   3.00 focus off                      focus lost (off / false) or gained (on / true)
//   4.00 button Canvas/Panel/BtnOk      presses the Button on the object at that path, waiting
//                                       up to 10 s for it to appear (later events wait too)
//   5.00 screenshot shots/a.png         saves the frame drawn at that time as PNG (a path that
//                                       cannot be written is an error in the log)
//   6.00 tilt 10 -5                     the gyroscope's attitude: tilted 10 degrees about x
//                                       and -5 about y
//   9.00 quit                           quits the application
//
// Events run in time order (lines with the same time in file order) at the input stage of the
// first frame whose real time since start-up has reached them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/input/Input.h"

namespace engine {

struct InputEvent {
    enum class Kind {
        Touch,
        Tap,
        Key,
        KeyPress,
        Pause,
        Resume,
        Focus,
        Button,
        Quit,
        Screenshot,
        Tilt,
    };
    double time = 0;
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{};  // Touch, Tap: pixels; Tilt: degrees about x and y
    int fingerId = 0;
    KeyCode key = KeyCode::None;
    bool down = false;  // Key: down or up; Focus: gained or lost
    std::string path;   // Button: the object path; Screenshot: the file
    int line = 0;       // for messages
};

class InputScript {
public:
    // Parses the whole text; nullopt with `error` ("line 3: unknown event 'jump'") when any line
    // is wrong. The events come out sorted by time.
    static std::optional<std::vector<InputEvent>> Parse(std::string_view text, std::string& error);
    // Reads and parses a file; nullopt with `error` when it cannot be read or parsed.
    static std::optional<std::vector<InputEvent>> Load(const std::string& path, std::string& error);
};

}  // namespace engine
