#include "host/widgets/UIGroupGrey.h"

#include <memory>

#include "engine/ui/Material.h"

namespace host {
void UIGroupGrey::Awake() {
    if (!isInited) InitGroupGrey();
}

// Created inside the activation of a new copy, the group awoke before its children were
// active: record again on the first frame unless the colours were changed since.
void UIGroupGrey::Start() {
    if (!isInited || !changed_) InitGroupGrey();
}

void UIGroupGrey::InitGroupGrey() {
    const engine::GameObject& root = *gameObject();
    RecordTextColors(root, textColorMap, outlineColorMap, shadowColorMap, Grey);
    images.clear();
    for (engine::Image* image : root.GetComponentsInChildren<engine::Image>(false))
        images.emplace_back(image);
    isInited = true;
}

void UIGroupGrey::Apply(int which) {
    ApplyTextColors(textColorMap, outlineColorMap, shadowColorMap, which);
}

void UIGroupGrey::SetGroupGrey() {
    if (!isInited) InitGroupGrey();
    changed_ = true;
    for (const auto& ref : images) {
        if (engine::Image* image = ref.get())
            image->SetMaterial(
                std::make_shared<engine::Material>(engine::Shader::Find(kGreyShader)));
    }
    Apply(1);
}

void UIGroupGrey::SetGroupNormal() {
    for (const auto& ref : images) {
        if (engine::Image* image = ref.get()) image->SetMaterial(nullptr);
    }
    Apply(0);
}

}  // namespace host
