#pragma once
// The colour maps that UIGroupDark and UIGroupGrey keep: for each element under a group, its
// [initial, changed] colours. Elements are held weakly, so one destroyed after the colours were
// recorded is skipped when they are applied.

#include <array>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

namespace host {

template <typename T, typename C>
struct GroupColorEntry {
    engine::Ref<T> element;
    std::array<C, 2> colors;  // [0] initial, [1] changed
};

template <typename T, typename C = engine::Color>
using GroupColorMap = std::vector<GroupColorEntry<T, C>>;

// Records every T under `root` (itself included) that is enabled on an active object:
// [read(t), change(read(t))].
template <typename T, typename C, typename Read, typename Change>
void RecordGroupColors(const engine::GameObject& root, GroupColorMap<T, C>& map, Read read,
                       Change change) {
    map.clear();
    for (T* element : root.GetComponentsInChildren<T>(false)) {
        // Enabled on an active object: also true while the group's Awake runs inside the
        // activation of a new copy, before the elements' own OnEnable.
        if (!element->enabled() || !element->gameObject()->activeInHierarchy()) continue;
        const C initial = read(*element);
        map.push_back({element, {initial, change(initial)}});
    }
}

// Writes colour `which` (0 initial, 1 changed) to every element still alive.
template <typename T, typename C, typename Write>
void ApplyGroupColors(const GroupColorMap<T, C>& map, int which, Write write) {
    for (const auto& entry : map) {
        if (T* element = entry.element.get()) write(*element, entry.colors[which]);
    }
}

// The part both groups share: texts by their colour, outlines and shadows (those that are not
// outlines) by their effect colour.
template <typename Change>
void RecordTextColors(const engine::GameObject& root, GroupColorMap<engine::Text>& texts,
                      GroupColorMap<engine::Outline>& outlines,
                      GroupColorMap<engine::Shadow>& shadows, Change change) {
    const auto effectColor = [](const engine::Shadow& s) { return s.effectColor(); };
    RecordGroupColors(
        root, texts, [](const engine::Graphic& g) { return g.color(); }, change);
    RecordGroupColors(root, outlines, effectColor, change);
    RecordGroupColors(root, shadows, effectColor, change);
    std::erase_if(shadows, [](const auto& entry) {
        return dynamic_cast<const engine::Outline*>(entry.element.get()) != nullptr;
    });
}

inline void ApplyTextColors(const GroupColorMap<engine::Text>& texts,
                            const GroupColorMap<engine::Outline>& outlines,
                            const GroupColorMap<engine::Shadow>& shadows, int which) {
    const auto setEffect = [](engine::Shadow& s, engine::Color c) { s.SetEffectColor(c); };
    ApplyGroupColors(texts, which, [](engine::Graphic& g, engine::Color c) { g.SetColor(c); });
    ApplyGroupColors(outlines, which, setEffect);
    ApplyGroupColors(shadows, which, setEffect);
}

}  // namespace host
