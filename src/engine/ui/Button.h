#pragma once
// Button: runs its click handlers on a click (a press and release on it with no drag between,
// delivered by the event system) or on Press(), which stands for one (tests and the input
// file's "button" event).

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent& onClick() { return onClick_; }

    // Runs the click handlers and returns true when the button is interactable (see
    // Selectable), enabled and on an active object; otherwise does nothing and returns false.
    bool Press();
    void OnPointerClick(PointerEventData& event) override { Press(); }

private:
    UiEvent onClick_;
};

}  // namespace engine
