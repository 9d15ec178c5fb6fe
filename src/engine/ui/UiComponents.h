#pragma once
// Registers the interface components (Canvas, Text, Image, Button) with the component registry
// so that scene and template documents can use them. Idempotent; the App calls it at start.
//
// Fields: Canvas sortingOrder; Text text, color, fontSize, alignment (TextAnchor number),
// raycastTarget; Image sprite ({"asset": name}), color, fillAmount, type (0 simple .. 3 filled),
// raycastTarget; Button interactable.

namespace engine {

void RegisterUiComponents();

}  // namespace engine
