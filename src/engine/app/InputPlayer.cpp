#include "engine/app/InputPlayer.h"

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"

namespace engine {
namespace {

void PressButton(const InputEvent& event) {
    GameObject* object = GameObject::Find(event.path);
    if (object == nullptr) {
        Log::Error("input line " + std::to_string(event.line) + ": no active object at '" +
                   event.path + "'");
        return;
    }
    Button* button = object->GetComponent<Button>();
    if (button == nullptr) {
        Log::Error("input line " + std::to_string(event.line) + ": '" + event.path +
                   "' has no Button");
        return;
    }
    if (!button->Press()) {
        Log::Warning("input line " + std::to_string(event.line) + ": the button '" + event.path +
                     "' is not interactable");
    }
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
            PressButton(event);
            break;
        case Kind::Quit:
            App::Quit();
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
        Play(events_[next_++]);
    }
}

}  // namespace engine
