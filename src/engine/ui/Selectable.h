#pragma once
// Selectable: the base of interactive controls (Button, Dropdown, Scrollbar, InputField). It is
// interactable when its own flag is on and no CanvasGroup above it has interactable off. With
// the colour tint transition it tints its target graphic (Graphic::SetTint) by state: normal,
// pressed while a press on it lasts, disabled while not interactable, times colorMultiplier.
//
// NOT thread safe: main thread only.

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class Transition { None = 0, ColorTint = 1 };
    enum class State { Normal, Pressed, Disabled };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    // Its own flag and the canvas groups above it.
    bool IsInteractable() const;
    Transition transition = Transition::ColorTint;
    const ColorBlock& colors() const { return colors_; }
    // NaN or infinite colours are refused with a warning.
    void SetColors(const ColorBlock& colors);
    // The graphic the tint acts on (by default the first graphic on the object).
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* graphic) { targetGraphic_ = graphic; }

    State currentState() const;
    // The tint for the current state.
    Color CurrentTint() const;

    void OnPointerDown(PointerEventData& event) override;
    void OnPointerUp(PointerEventData& event) override;
    void OnSelect(PointerEventData* event) override {}
    void OnDeselect(PointerEventData* event) override {}

    bool RequiresRectTransform() const override { return true; }

protected:
    Selectable() = default;
    Selectable(const Selectable&) = default;
    void OnEnable() override { ApplyTint(); }
    void OnDisable() override;
    void LateUpdate() override { ApplyTint(); }
    void ApplyTint() const;

private:
    bool interactable_ = true;
    bool pressed_ = false;
    ColorBlock colors_;
    Ref<Graphic> targetGraphic_;
};

}  // namespace engine
