#pragma once
// Registers the drawn interface components and mesh modifiers with the component registry
// (called by RegisterUiComponents). Fields:
//   Text       text, font ({"asset"}), fontSize, fontStyle (0 normal, 1 bold, 2 italic,
//              3 both), color, alignment (TextAnchor 0..8), lineSpacing, horizontalOverflow
//              (0 wrap, 1 overflow), verticalOverflow (0 truncate, 1 overflow),
//              supportRichText, raycastTarget
//   Image      sprite, color, type (0 simple, 1 sliced, 2 tiled, 3 filled), fillMethod
//              (0 horizontal, 1 vertical, 2..4 radial 90/180/360), fillAmount, fillOrigin,
//              fillClockwise, fillCenter, preserveAspect, raycastTarget
//   RawImage   texture, uvRect ([x, y, w, h]), color, raycastTarget
//   Shadow, Outline  effectColor, effectDistance ([x, y]), useGraphicAlpha
//   RectMask2D (no fields)

namespace engine {

void RegisterGraphicComponents();

}  // namespace engine
