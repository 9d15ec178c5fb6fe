/*
 * Keeps a control's tint in line with its state. The state is derived on demand from the pressed
 * flag, the control's own flag and the canvas groups above it, and ApplyTint passes the resulting
 * colour to the target graphic. Changes made here apply the tint at once, while LateUpdate repeats
 * it because a canvas group can change without telling the control.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"

namespace engine {

void Selectable::SetInteractable(bool interactable) {
    interactable_ = interactable;
    ApplyTint();
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::SetColors(const ColorBlock& colors) {
    for (const Color& c :
         {colors.normalColor, colors.highlightedColor, colors.pressedColor, colors.disabledColor}) {
        // All values are checked before the assignment, so a refused block leaves the old colours
        // whole.
        if (!AcceptFinite(c, "Selectable::SetColors", name())) return;
    }
    if (!AcceptFinite(colors.colorMultiplier, "Selectable::SetColors", name())) return;
    colors_ = colors;
    ApplyTint();
}

Graphic* Selectable::targetGraphic() const {
    if (Graphic* chosen = targetGraphic_.get()) return chosen;
    return GetComponent<Graphic>();
}

Selectable::State Selectable::currentState() const {
    // Disabled wins over pressed, so a control that is switched off during a press shows the
    // disabled colour.
    if (!IsInteractable()) return State::Disabled;
    return pressed_ ? State::Pressed : State::Normal;
}

Color Selectable::CurrentTint() const {
    Color c = colors_.normalColor;
    switch (currentState()) {
        case State::Pressed:
            c = colors_.pressedColor;
            break;
        case State::Disabled:
            c = colors_.disabledColor;
            break;
        case State::Normal:
            break;
    }
    const float m = colors_.colorMultiplier;
    // The multiplier also scales alpha. Only the upper end is limited: 0.78 with a multiplier of 2
    // becomes 1.
    return {std::min(c.r * m, 1.0f), std::min(c.g * m, 1.0f), std::min(c.b * m, 1.0f),
            std::min(c.a * m, 1.0f)};
}

void Selectable::ApplyTint() const {
    if (transition != Transition::ColorTint) return;
    if (Graphic* graphic = targetGraphic()) graphic->SetTint(CurrentTint());
}

void Selectable::OnDisable() {
    // A press may never see its release once the control is disabled, so it is dropped here.
    pressed_ = false;
    if (Graphic* graphic = targetGraphic();
        graphic != nullptr && transition == Transition::ColorTint)
        graphic->SetTint(Color::White());
}

void Selectable::OnPointerDown(PointerEventData& event) {
    if (!IsInteractable()) return;
    pressed_ = true;
    ApplyTint();
}

void Selectable::OnPointerUp(PointerEventData& event) {
    // Not tied to IsInteractable, unlike the press; otherwise a control disabled while held would
    // come back pressed.
    pressed_ = false;
    ApplyTint();
}

bool Button::Press() {
    if (!IsInteractable() || !isActiveAndEnabled()) return false;
    onClick().Invoke("click of the button '" + name() + "'");
    return true;
}

}  // namespace engine
