#pragma once
// CanvasGroup: settings that act on everything below its object (the object included).
//   alpha           multiplies the drawn alpha of every graphic below (groups multiply)
//   interactable    false makes every Selectable below non-interactable
//   blocksRaycasts  false lets hits pass through every graphic below
//   ignoreParentGroups  stops the walk up: groups above this one do not count
// The static helpers give the combined value for an object, walking up from it through the
// enabled groups on active objects.
//
// NOT thread safe: main thread only.

#include "engine/scene/Component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    float alpha() const { return alpha_; }
    // Clamped to 0..1; NaN or infinite values are refused with a warning.
    void SetAlpha(float alpha);
    bool interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool blocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // The product of the alphas of the groups at and above the object (1 without groups).
    static float EffectiveAlpha(const GameObject* object);
    static bool AllowsInteraction(const GameObject* object);
    static bool AllowsRaycasts(const GameObject* object);

    bool RequiresRectTransform() const override { return true; }

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
