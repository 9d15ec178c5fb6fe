#include "host/widgets/UIGroupDark.h"

namespace host {
namespace {

engine::Color GraphicColor(const engine::Graphic& g) {
    return g.color();
}

}  // namespace

void UIGroupDark::Awake() {
    if (!isInited) InitGroupDark();
}

// Created inside the activation of a new copy, the group awoke before its children were
// active: record again on the first frame unless the colours were changed since.
void UIGroupDark::Start() {
    if (!isInited || !changed_) InitGroupDark();
}

void UIGroupDark::InitGroupDark() {
    const engine::GameObject& root = *gameObject();
    RecordGroupColors(root, imageColorMap, GraphicColor, Dark);
    RecordTextColors(root, textColorMap, outlineColorMap, shadowColorMap, Dark);
    RecordGroupColors(
        root, particleColorMap, [](const engine::ParticleSystem& p) { return p.startColor(); },
        [](const engine::MinMaxGradient& start) {
            return engine::MinMaxGradient(Dark(start.color));
        });
    RecordGroupColors(root, rigColorMap, GraphicColor, Dark);
    isInited = true;
}

void UIGroupDark::Apply(int which) {
    const auto setGraphic = [](engine::Graphic& g, engine::Color c) { g.SetColor(c); };
    ApplyGroupColors(imageColorMap, which, setGraphic);
    ApplyTextColors(textColorMap, outlineColorMap, shadowColorMap, which);
    ApplyGroupColors(
        particleColorMap, which,
        [](engine::ParticleSystem& p, const engine::MinMaxGradient& g) { p.SetStartColor(g); });
    ApplyGroupColors(rigColorMap, which, setGraphic);
}

void UIGroupDark::SetGroupDark() {
    if (!isInited) InitGroupDark();
    changed_ = true;
    Apply(1);
}

void UIGroupDark::SetGroupNormal() {
    Apply(0);
}

}  // namespace host
