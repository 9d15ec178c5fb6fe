#include "engine/app/InputPlayer.h"

#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Button.h"
#include "engine/ui/Gyroscope.h"

namespace engine {
namespace {

// How long a button event waits for its button before it is given up.
constexpr double kButtonWaitSeconds = 10.0;

// Presses the Button at the event's path; false with `problem` saying why it could not.
bool PressButton(const InputEvent& event, std::string& problem) {
    GameObject* object = GameObject::Find(event.path);
    if (object == nullptr) {
        problem = "no active object at '" + event.path + "'";
        return false;
    }
    Button* button = object->GetComponent<Button>();
    if (button == nullptr) {
        problem = "'" + event.path + "' has no Button";
        return false;
    }
    if (!button->Press()) {
        problem = "the button '" + event.path + "' is not interactable";
        return false;
    }
    return true;
}

void Play(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    switch (event.kind) {
        case Kind::Touch:
            Input::InjectTouch(event.phase, event.position, event.fingerId);
            break;
        case Kind::Tap:
            Input::InjectTouch(TouchPhase::Began, event.position, event.fingerId);
            Input::InjectTouch(TouchPhase::Ended, event.position, event.fingerId);
            break;
        case Kind::Key:
            Input::InjectKey(event.key, event.down);
            break;
        case Kind::KeyPress:
            Input::InjectKey(event.key, true);
            Input::InjectKey(event.key, false);
            break;
        case Kind::Pause:
            App::SetPaused(true);
            break;
        case Kind::Resume:
            App::SetPaused(false);
            break;
        case Kind::Focus:
            App::SetFocus(event.down);
            break;
        case Kind::Button:
            break;  // pressed by PlayDue, which may have to wait for the button
        case Kind::Quit:
            App::Quit();
            break;
        case Kind::Screenshot:
            if (InputPlayer::screenshotHandler) {
                InputPlayer::screenshotHandler(event.path);
            } else {
                std::string message = "input line ";
                message += std::to_string(event.line);
                message += ": no screenshot can be taken in this run";
                Log::Error(message);
            }
            break;
        case Kind::Tilt:
            Gyroscope::SetAttitude(Quaternion::Euler(event.position.x, event.position.y, 0));
            break;
    }
}

}  // namespace

void InputPlayer::SetEvents(std::vector<InputEvent> events) {
    events_ = std::move(events);
    next_ = 0;
}

void InputPlayer::PlayDue(double now) {
    // The tolerance lets an event at 0.5 s play in the frame whose clock reads 0.4999999.
    while (next_ < events_.size() && events_[next_].time <= now + 1e-6) {
        const InputEvent& event = events_[next_];
        if (event.kind == InputEvent::Kind::Button) {
            std::string problem;
            if (!PressButton(event, problem)) {
                // Not there yet (a dialog still to come): this event and those after it wait.
                if (now < event.time + kButtonWaitSeconds) return;
                Log::Error("input line " + std::to_string(event.line) + ": " + problem);
            }
        } else {
            Play(event);
        }
        ++next_;
    }
}

}  // namespace engine
