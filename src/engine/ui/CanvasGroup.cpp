/*
 * Combines the settings of the canvas groups at and above an object, each query passing its own
 * visitor to one shared walk up the transforms.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"

namespace engine {
namespace {

// Calls `visit` with every enabled group at or above the object, nearest first, until a group
// that ignores its parents or `visit` returns false.
template <typename F>
void ForEachGroup(const GameObject* object, F visit) {
    // A null object visits no group, so the queries return their starting values: 1 or true.
    for (Transform* at = object != nullptr ? object->transform() : nullptr; at != nullptr;
         at = at->parent()) {
        for (CanvasGroup* group : at->gameObject()->GetComponents<CanvasGroup>()) {
            if (!group->isActiveAndEnabled()) continue;
            // The group is visited before its ignoreParentGroups is tested, so its own setting
            // still counts.
            if (!visit(*group) || group->ignoreParentGroups()) return;
        }
    }
}

}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
    if (AcceptFinite(alpha, "CanvasGroup::SetAlpha", name()))
        alpha_ = std::clamp(alpha, 0.0f, 1.0f);
}

float CanvasGroup::EffectiveAlpha(const GameObject* object) {
    float alpha = 1;
    // Returning true keeps the walk going: two groups of 0.5 give 0.25.
    ForEachGroup(object, [&](const CanvasGroup& group) {
        alpha *= group.alpha();
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject* object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& group) {
        // The first false ends the walk, so a group further up cannot turn it back to true.
        allowed = group.interactable();
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject* object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& group) {
        allowed = group.blocksRaycasts();
        return allowed;
    });
    return allowed;
}

}  // namespace engine
