#pragma once
// Button: runs its click handlers when pressed. Press() stands for a touch released on the
// button (tests, the input file's "button" event, and later the touch handling of the window).

#include "engine/scene/Component.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Button : public Component {
public:
    UiEvent& onClick() { return onClick_; }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }
    bool RequiresRectTransform() const override { return true; }

    // Runs the click handlers and returns true when the button is interactable, enabled and on
    // an active object; otherwise does nothing and returns false.
    bool Press();

private:
    UiEvent onClick_;
    bool interactable_ = true;
};

}  // namespace engine
