#pragma once
// InputPlayer: hands the events of an input file to the engine when their time has come:
// touches and keys to Input, pause, resume and focus to the App, button presses to the Button
// at the object path, quit to App::Quit, a screenshot to the screenshot handler (which the
// desktop host sets when it draws), a tilt to the gyroscope's attitude. A button event waits until
// its button is active and pressable (a dialog may appear later than planned), holding back the
// events after it; after 10 s of waiting it is logged as an error and the run goes on.
//
// NOT thread safe: main thread only (the App's input stage).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/InputScript.h"

namespace engine {

class InputPlayer {
public:
    void SetEvents(std::vector<InputEvent> events);
    // Plays every event whose time is at or before `now` (seconds since start-up).
    void PlayDue(double now);
    std::size_t remaining() const { return events_.size() - next_; }

    // Takes the screenshots of "screenshot PATH" events; none: such an event is an error.
    static inline std::function<void(const std::string& path)> screenshotHandler;

private:
    std::vector<InputEvent> events_;
    std::size_t next_ = 0;
};

}  // namespace engine
