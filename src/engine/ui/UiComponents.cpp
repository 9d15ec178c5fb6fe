#include "engine/ui/UiComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

bool Button::Press() {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    onClick_.Invoke("click of the button '" + name() + "'");
    return true;
}

void RegisterUiComponents() {
    ComponentRegistry::Register<Canvas>("Canvas").Field("sortingOrder", &Canvas::SetSortingOrder);
    ComponentRegistry::Register<Text>("Text")
        .Field("text", &Text::SetText)
        .Field("color", &Text::SetColor)
        .Field("fontSize", &Text::SetFontSize)
        .Field("alignment", &Text::SetAlignment)
        .Field("raycastTarget", &Text::SetRaycastTarget);
    ComponentRegistry::Register<Image>("Image")
        .Field("sprite", &Image::SetSprite)
        .Field("color", &Image::SetColor)
        .Field("fillAmount", &Image::SetFillAmount)
        .Field("type", &Image::SetType)
        .Field("raycastTarget", &Image::SetRaycastTarget);
    ComponentRegistry::Register<Button>("Button").Field("interactable", &Button::SetInteractable);
}

}  // namespace engine
