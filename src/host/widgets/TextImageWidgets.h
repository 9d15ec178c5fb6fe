#pragma once
// Registers the emoji text, the text effects and the image and colour effects with the
// component registry, so that scene and template documents carry them. Fields:
//   EmojiText     every Text field ("text" is parsed for emoji codes)
//   LetterSpace   space
//   TextUnderLine SupportClick, PositionEnum (0 top, 1 middle, 2 under), LineHeight
//   UIGroupDark, UIGroupGrey (no fields)
//   BaseUIImage   sprite, overrideSprite, color, raycastTarget
//   CircleUIImage the BaseUIImage fields, fillPercent, fill, thickness, segements
//   GaussianBlur  gaussianBlurShader (a shader name), BlurSize
//   UVAnimation   pauseTimer, uvDefaultTiling, uvDefaultOffset, uvOffsetSpeed, matDefaultColor
// Registering again replaces the earlier registration. Main thread, at start-up.

namespace host {

void RegisterTextAndImageWidgets();

}  // namespace host
