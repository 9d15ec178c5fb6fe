#pragma once
// Building block of the upgrade screens made in code: an interface object under `parent` with a
// rectangle transform at `pos` (anchored position) of `size`.

#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

namespace host {

inline engine::GameObject* CreateUiChild(engine::GameObject* parent, const char* name,
                                         engine::Vector2 pos, engine::Vector2 size) {
    auto* object = engine::GameObject::CreateUi(name);
    object->transform()->SetParent(parent->transform(), false);
    auto* rect = object->EnsureRectTransform();
    rect->SetAnchoredPosition(pos);
    rect->SetSizeDelta(size);
    return object;
}

}  // namespace host
