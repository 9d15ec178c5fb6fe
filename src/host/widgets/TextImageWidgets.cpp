/*
 * Tells the component registry which fields each text and image widget has and how a document
 * value reaches them: through a setter, straight into a member, or through a small function that
 * converts it. The toolkit's own types have to be registered first, because EmojiText builds its
 * field list from that of Text. The two image types share one helper for their common fields.
 */
#include "host/widgets/TextImageWidgets.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/UiComponents.h"
#include "host/widgets/CircleUIImage.h"
#include "host/widgets/EmojiText.h"
#include "host/widgets/GaussianBlur.h"
#include "host/widgets/LetterSpace.h"
#include "host/widgets/TextUnderLine.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UIGroupGrey.h"
#include "host/widgets/UVAnimation.h"

namespace host {
namespace {

// T has to be BaseUIImage or a class derived from it, since the setters are BaseUIImage members;
// it is a template because each builder carries its component's type.
template <typename T>
void AddBaseImageFields(engine::ComponentTypeBuilder<T>& type) {
    type.Field("sprite", &BaseUIImage::SetSprite)
        .Field("overrideSprite", &BaseUIImage::SetOverrideSprite)
        .Field("color", &BaseUIImage::SetColor)
        .Field("raycastTarget", &BaseUIImage::SetRaycastTarget);
}

}  // namespace

void RegisterTextAndImageWidgets() {
    // The loop below dereferences the look-up of "Text" without a test, so that type must be
    // registered by then.
    if (engine::ComponentRegistry::Find("Text") == nullptr) engine::RegisterUiComponents();

    // EmojiText takes every field of Text through Text's own setters, and its own "text".
    auto emoji = engine::ComponentRegistry::Register<EmojiText>("EmojiText");
    for (const auto& [name, setter] : engine::ComponentRegistry::Find("Text")->fields) {
        // The lambda holds its own copy of setter, because it is called after the loop variable is
        // gone.
        emoji.Field(name,
                    std::function<bool(EmojiText&, const nlohmann::json&, engine::FieldContext&)>(
                        [setter](EmojiText& e, const nlohmann::json& v, engine::FieldContext& ctx) {
                            return setter(e, v, ctx);
                        }));
    }
    // This has to follow the loop, which has already added Text's own setter under "text"; the
    // parsing setter must be the later of the two.
    emoji.Field("text", &EmojiText::SetText);

    engine::ComponentRegistry::Register<LetterSpace>("LetterSpace")
        .Field("space", &LetterSpace::SetSpace);
    engine::ComponentRegistry::Register<TextUnderLine>("TextUnderLine")
        .Field("SupportClick", &TextUnderLine::SupportClick)
        .Field("PositionEnum", &TextUnderLine::PositionEnum)
        .Field("LineHeight", &TextUnderLine::LineHeight);

    engine::ComponentRegistry::Register<UIGroupDark>("UIGroupDark");
    engine::ComponentRegistry::Register<UIGroupGrey>("UIGroupGrey");

    auto base = engine::ComponentRegistry::Register<BaseUIImage>("BaseUIImage");
    AddBaseImageFields(base);
    auto circle = engine::ComponentRegistry::Register<CircleUIImage>("CircleUIImage");
    AddBaseImageFields(circle);
    circle.Field("fillPercent", &CircleUIImage::SetFillPercent)
        .Field("fill", &CircleUIImage::SetFill)
        .Field("thickness", &CircleUIImage::SetThickness)
        .Field("segements", &CircleUIImage::SetSegements);

    engine::ComponentRegistry::Register<GaussianBlur>("GaussianBlur")
        .Field("gaussianBlurShader",
               std::function<bool(GaussianBlur&, const nlohmann::json&, engine::FieldContext&)>(
                   [](GaussianBlur& blur, const nlohmann::json& v, engine::FieldContext& ctx) {
                       std::string name;
                       if (!engine::FieldReader<std::string>::Read(v, ctx, name)) return false;
                       // True means that a name was read, not that a shader was found; an
                       // unreadable value returns above and leaves the shader unchanged.
                       blur.gaussianBlurShader = engine::Shader::Find(name);
                       return true;
                   }))
        .Field("BlurSize", &GaussianBlur::BlurSize);

    engine::ComponentRegistry::Register<UVAnimation>("UVAnimation")
        .Field("pauseTimer", &UVAnimation::pauseTimer)
        .Field("uvDefaultTiling", &UVAnimation::uvDefaultTiling)
        .Field("uvDefaultOffset", &UVAnimation::uvDefaultOffset)
        .Field("uvOffsetSpeed", &UVAnimation::uvOffsetSpeed)
        .Field("matDefaultColor", &UVAnimation::matDefaultColor);
}

}  // namespace host
