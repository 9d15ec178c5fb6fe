/*
 * Ties the string names of interface components and their fields to C++ types and setters. Each
 * Register call names a type, and each chained Field links one key to the setter that receives its
 * value. Values therefore meet the same checks as calls made from code.
 */
#include "engine/ui/GraphicComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

namespace engine {

void RegisterGraphicComponents() {
    ComponentRegistry::Register<Text>("Text")
        .Field("text", &Text::SetText)
        .Field("font", &Text::SetFont)
        .Field("color", &Text::SetColor)
        .Field("fontSize", &Text::SetFontSize)
        .Field("fontStyle", &Text::SetFontStyle)
        .Field("alignment", &Text::SetAlignment)
        .Field("lineSpacing", &Text::SetLineSpacing)
        .Field("horizontalOverflow", &Text::SetHorizontalOverflow)
        .Field("verticalOverflow", &Text::SetVerticalOverflow)
        .Field("supportRichText", &Text::SetSupportRichText)
        .Field("raycastTarget", &Text::SetRaycastTarget);
    // fillAmount goes through SetFillAmount, so 1.5 is stored as 1, and a NaN leaves the previous
    // amount in place with a warning.
    ComponentRegistry::Register<Image>("Image")
        .Field("sprite", &Image::SetSprite)
        .Field("color", &Image::SetColor)
        .Field("type", &Image::SetType)
        .Field("fillMethod", &Image::SetFillMethod)
        .Field("fillAmount", &Image::SetFillAmount)
        .Field("fillOrigin", &Image::SetFillOrigin)
        .Field("fillClockwise", &Image::SetFillClockwise)
        .Field("fillCenter", &Image::SetFillCenter)
        .Field("preserveAspect", &Image::SetPreserveAspect)
        .Field("raycastTarget", &Image::SetRaycastTarget);
    // One non-finite number in uvRect makes SetUvRect refuse the whole rectangle.
    ComponentRegistry::Register<RawImage>("RawImage")
        .Field("texture", &RawImage::SetTexture)
        .Field("uvRect", &RawImage::SetUvRect)
        .Field("color", &RawImage::SetColor)
        .Field("raycastTarget", &RawImage::SetRaycastTarget);
    ComponentRegistry::Register<Shadow>("Shadow")
        .Field("effectColor", &Shadow::SetEffectColor)
        .Field("effectDistance", &Shadow::SetEffectDistance)
        .Field("useGraphicAlpha", &Shadow::SetUseGraphicAlpha);
    // The same three keys as Shadow, listed again for this type, so a change to one list has to be
    // made in the other too.
    ComponentRegistry::Register<Outline>("Outline")
        .Field("effectColor", &Outline::SetEffectColor)
        .Field("effectDistance", &Outline::SetEffectDistance)
        .Field("useGraphicAlpha", &Outline::SetUseGraphicAlpha);
    ComponentRegistry::Register<RectMask2D>("RectMask2D");
}

}  // namespace engine
