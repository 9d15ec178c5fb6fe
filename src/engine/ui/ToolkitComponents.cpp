// Registration of the toolkit's components with the component registry, with their fields.
//
//   Canvas             renderMode (0 overlay, 1 camera, 2 world), worldCamera (ref),
//                      planeDistance, overrideSorting, sortingLayerName, sortingOrder
//   CanvasScaler       uiScaleMode (0 constant, 1 with screen size), referenceResolution,
//                      screenMatchMode, matchWidthOrHeight, scaleFactor, referencePixelsPerUnit
//   CanvasGroup        alpha, interactable, blocksRaycasts, ignoreParentGroups
//   GraphicRaycaster, EventSystem (pixelDragThreshold)
//   Button             interactable, transition, targetGraphic (ref), normalColor,
//                      pressedColor, disabledColor, colorMultiplier
//   Scrollbar          value, size, numberOfSteps, direction, handleRect (ref), interactable
//   ScrollRect         content, viewport (refs), horizontal, vertical, movementType,
//                      elasticity, inertia, decelerationRate, horizontalScrollbar,
//                      verticalScrollbar (refs)
//   LayoutElement      ignoreLayout, minWidth .. flexibleHeight, layoutPriority
//   HorizontalLayoutGroup / VerticalLayoutGroup  padding [l, r, t, b], spacing, childAlignment,
//                      childControlWidth/Height, childForceExpandWidth/Height
//   GridLayoutGroup    padding, cellSize, spacing, startCorner, startAxis, constraint,
//                      constraintCount, childAlignment
//   ContentSizeFitter  horizontalFit, verticalFit (0 unconstrained, 1 min, 2 preferred)
//   Dropdown           options (texts), value, template, captionText, captionImage, itemText,
//                      itemImage (refs), and the Button fields
//   InputField         text, characterLimit, contentType (0 standard, 7 password),
//                      textComponent, placeholder (refs), and the Button fields
//   Camera             orthographic, orthographicSize, fieldOfView, nearClipPlane,
//                      farClipPlane, rect, depth, backgroundColor
//   MeshRenderer       shader (a new shared material of that shader), sortingOrder
//   MeshFilter         (no fields: meshes are made in code)
//   ParticleSystem     startColor (one colour), playOnAwake, loop
//   SkeletonGraphic    color, raycastTarget, skeletonDataAsset, animationName

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

namespace engine {
namespace {

// Reads the padding of a layout group from a JSON array. `set` is a member of the base class
// LayoutGroup, so the horizontal, vertical and grid groups can share this one reader. The group is
// changed only after all four numbers were read: when the third fails, the group keeps its old
// padding, although the local offset already holds the first two.
bool ReadPadding(LayoutGroup& group, const nlohmann::json& value, FieldContext& ctx,
                 void (LayoutGroup::*set)(RectOffset)) {
    // Checked before an element is touched, so the loop below can index 0 to 3. The comma
    // expression stores the message and then yields false as the return value. An array of three
    // or five entries is refused just like a value that is no array.
    if (!value.is_array() || value.size() != 4)
        return ctx.error = "expected [left, right, top, bottom]", false;
    RectOffset offset;
    // This table fixes the order in the document, which is not the clockwise order of CSS: [10,
    // 20, 5, 0] gives left 10, right 20, top 5 and bottom 0. Reordering it would shift the padding
    // of existing documents without any error.
    int* parts[] = {&offset.left, &offset.right, &offset.top, &offset.bottom};
    for (std::size_t i = 0; i < 4; ++i) {
        // No message is set here: the reader was given `ctx`, and whatever it put there stands.
        if (!FieldReader<int>::Read(value[i], ctx, *parts[i])) return false;
    }
    (group.*set)(offset);
    return true;
}

// A colour of a selectable's colour block.
template <typename T>
ComponentTypeBuilder<T>& BlockColor(ComponentTypeBuilder<T>& type, const char* field,
                                    Color ColorBlock::*member) {
    // The reader is kept by the registry and runs after this function has returned, so it captures
    // `member` by value.
    return type.Field(field, [member](T& s, const nlohmann::json& value, FieldContext& ctx) {
        Color c;
        if (!FieldReader<Color>::Read(value, ctx, c)) return false;
        // The component takes its colours only as a whole block, so the reader copies the current
        // block, replaces one colour and sets it back. A document with both normalColor and
        // pressedColor makes two such round trips; the second starts from the result of the first,
        // so neither undoes the other, in whichever order they come.
        ColorBlock block = s.colors();
        block.*member = c;
        s.SetColors(block);
        return true;
    });
}

// Adds the seven fields that Button, Scrollbar, Dropdown and InputField have in common. The
// builder arrives by value, and three of the callers pass a copy of a named one, so this relies on
// copies of a builder adding to the same registered type. T must offer SetInteractable,
// transition, SetTargetGraphic, colors and SetColors, or the call does not compile.
template <typename T>
void RegisterSelectable(ComponentTypeBuilder<T> type) {
    type.Field("interactable", &T::SetInteractable)
        .Field("transition", &T::transition)
        .Field("targetGraphic",
               [](T& s, const nlohmann::json& value, FieldContext& ctx) {
                   // The reference is a local that ends with this call; the component is handed
                   // the plain pointer.
                   Ref<Graphic> graphic;
                   if (!FieldReader<Ref<Graphic>>::Read(value, ctx, graphic)) return false;
                   s.SetTargetGraphic(graphic.get());
                   return true;
               })
        .Field("colorMultiplier", [](T& s, const nlohmann::json& value, FieldContext& ctx) {
            ColorBlock block = s.colors();
            // Reads straight into the copied block. On failure the copy is dropped before
            // SetColors, so the component's own block stays as it was.
            if (!FieldReader<float>::Read(value, ctx, block.colorMultiplier)) return false;
            s.SetColors(block);
            return true;
        });
    // BlockColor takes the builder by non-const reference, which is why it is called on the named
    // parameter `type` and not on a temporary.
    BlockColor(type, "normalColor", &ColorBlock::normalColor);
    BlockColor(type, "pressedColor", &ColorBlock::pressedColor);
    BlockColor(type, "disabledColor", &ColorBlock::disabledColor);
}

// Wraps a setter that takes a pointer to another object as a field reader: the JSON value is read
// as a Ref<S> and its pointer is passed on. Callers spell out both T and S, so a setter inherited
// from a base class of T is accepted too, as its member pointer converts to one of T.
template <typename T, typename S>
std::function<bool(T&, const nlohmann::json&, FieldContext&)> RefSetter(void (T::*set)(S*)) {
    return [set](T& t, const nlohmann::json& value, FieldContext& ctx) {
        Ref<S> ref;
        // S decides what kind of object is asked for, and a failed read leaves the reference the
        // component already had.
        if (!FieldReader<Ref<S>>::Read(value, ctx, ref)) return false;
        (t.*set)(ref.get());
        return true;
    };
}

// Gives both one-directional groups the same field list, so a field added here reaches both of
// them. The grid group has a list of its own, because it has cells and a constraint instead of the
// child control and expand flags.
template <typename T>
void RegisterHorizontalOrVertical(const char* name) {
    ComponentRegistry::Register<T>(name)
        .Field("padding",
               [](T& g, const nlohmann::json& v, FieldContext& ctx) {
                   return ReadPadding(g, v, ctx, &LayoutGroup::SetPadding);
               })
        .Field("spacing", &T::SetSpacing)
        .Field("childAlignment", &T::SetChildAlignment)
        .Field("childControlWidth", &T::childControlWidth)
        .Field("childControlHeight", &T::childControlHeight)
        .Field("childForceExpandWidth", &T::childForceExpandWidth)
        .Field("childForceExpandHeight", &T::childForceExpandHeight);
}

}  // namespace

// Field is given either a pointer to a member of the component or a function that reads the JSON
// itself. The second form is for values that need a step in between, such as references, padding,
// single colours of a block or a shader name. Those functions share one rule: read into a local
// first and return false before the component is touched, so a bad value never leaves it half
// changed.
void RegisterToolkitComponents() {
    ComponentRegistry::Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::SetRenderMode)
        .Field("worldCamera", RefSetter<Canvas, Camera>(&Canvas::SetWorldCamera))
        .Field("planeDistance", &Canvas::SetPlaneDistance)
        .Field("overrideSorting", &Canvas::SetOverrideSorting)
        .Field("sortingLayerName", &Canvas::SetSortingLayerName)
        .Field("sortingOrder", &Canvas::SetSortingOrder);
    ComponentRegistry::Register<CanvasScaler>("CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("referenceResolution", &CanvasScaler::SetReferenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::SetMatchWidthOrHeight)
        .Field("scaleFactor", &CanvasScaler::SetScaleFactor)
        .Field("referencePixelsPerUnit", &CanvasScaler::SetReferencePixelsPerUnit);
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::SetAlpha)
        .Field("interactable", &CanvasGroup::SetInteractable)
        .Field("blocksRaycasts", &CanvasGroup::SetBlocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::SetIgnoreParentGroups);
    // Has no fields; registering the name is enough for a document to use the component.
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
    ComponentRegistry::Register<EventSystem>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::SetPixelDragThreshold);

    RegisterSelectable(ComponentRegistry::Register<Button>("Button"));
    // The builder is kept in a variable because the fields come in two steps: the five of its own
    // here, then the shared ones from RegisterSelectable. Dropdown and InputField below follow the
    // same pattern.
    auto scrollbar = ComponentRegistry::Register<Scrollbar>("Scrollbar");
    scrollbar.Field("value", &Scrollbar::SetValueWithoutNotify)
        .Field("size", &Scrollbar::SetSize)
        .Field("numberOfSteps", &Scrollbar::SetNumberOfSteps)
        .Field("direction", &Scrollbar::SetDirection)
        .Field("handleRect", RefSetter<Scrollbar, RectTransform>(&Scrollbar::SetHandleRect));
    // Brings in all the shared fields, so a scrollbar accepts transition, targetGraphic and the
    // colours as well as interactable.
    RegisterSelectable(scrollbar);
    ComponentRegistry::Register<ScrollRect>("ScrollRect")
        .Field("content", RefSetter<ScrollRect, RectTransform>(&ScrollRect::SetContent))
        .Field("viewport", RefSetter<ScrollRect, RectTransform>(&ScrollRect::SetViewport))
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("horizontalScrollbar",
               RefSetter<ScrollRect, Scrollbar>(&ScrollRect::SetHorizontalScrollbar))
        .Field("verticalScrollbar",
               RefSetter<ScrollRect, Scrollbar>(&ScrollRect::SetVerticalScrollbar));

    auto dropdown = ComponentRegistry::Register<Dropdown>("Dropdown");
    // Replaces the list instead of adding to it: a dropdown that already holds "C" and reads ["A",
    // "B"] ends with A and B. Without ClearOptions, reading the field again would append the same
    // texts a second time.
    dropdown.Field("options", [](Dropdown& d, const nlohmann::json& value, FieldContext& ctx) {
        std::vector<std::string> texts;
        // Read in full before ClearOptions, so a bad entry does not cost the dropdown its present
        // options.
        if (!FieldReader<std::vector<std::string>>::Read(value, ctx, texts)) return false;
        d.ClearOptions();
        d.AddOptions(texts);
        return true;
    });
    dropdown.Field("value", &Dropdown::SetValueWithoutNotify)
        .Field("template", RefSetter<Dropdown, RectTransform>(&Dropdown::SetTemplate))
        .Field("captionText", RefSetter<Dropdown, Text>(&Dropdown::SetCaptionText))
        .Field("captionImage", RefSetter<Dropdown, Image>(&Dropdown::SetCaptionImage))
        .Field("itemText", RefSetter<Dropdown, Text>(&Dropdown::SetItemText))
        .Field("itemImage", RefSetter<Dropdown, Image>(&Dropdown::SetItemImage));
    RegisterSelectable(dropdown);
    auto input = ComponentRegistry::Register<InputField>("InputField");
    // The two references differ in type: textComponent has to be a Text, while placeholder is read
    // as the more general Graphic that SetPlaceholder takes.
    input.Field("text", &InputField::SetText)
        .Field("characterLimit", &InputField::SetCharacterLimit)
        .Field("contentType", &InputField::contentType)
        .Field("textComponent", RefSetter<InputField, Text>(&InputField::SetTextComponent))
        .Field("placeholder", RefSetter<InputField, Graphic>(&InputField::SetPlaceholder));
    RegisterSelectable(input);

    ComponentRegistry::Register<LayoutElement>("LayoutElement")
        .Field("ignoreLayout", &LayoutElement::SetIgnoreLayout)
        .Field("minWidth", &LayoutElement::SetMinWidth)
        .Field("minHeight", &LayoutElement::SetMinHeight)
        .Field("preferredWidth", &LayoutElement::SetPreferredWidth)
        .Field("preferredHeight", &LayoutElement::SetPreferredHeight)
        .Field("flexibleWidth", &LayoutElement::SetFlexibleWidth)
        .Field("flexibleHeight", &LayoutElement::SetFlexibleHeight)
        .Field("layoutPriority", &LayoutElement::SetLayoutPriority);
    RegisterHorizontalOrVertical<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    RegisterHorizontalOrVertical<VerticalLayoutGroup>("VerticalLayoutGroup");
    ComponentRegistry::Register<GridLayoutGroup>("GridLayoutGroup")
        .Field("padding",
               [](GridLayoutGroup& g, const nlohmann::json& v, FieldContext& ctx) {
                   // The grid binds to LayoutGroup& here, so its padding has the same format and
                   // the same checks as that of the other two groups.
                   return ReadPadding(g, v, ctx, &LayoutGroup::SetPadding);
               })
        .Field("cellSize", &GridLayoutGroup::SetCellSize)
        .Field("spacing", &GridLayoutGroup::SetSpacing)
        .Field("startCorner", &GridLayoutGroup::startCorner)
        .Field("startAxis", &GridLayoutGroup::startAxis)
        .Field("constraint", &GridLayoutGroup::constraint)
        .Field("constraintCount", &GridLayoutGroup::SetConstraintCount)
        .Field("childAlignment", &GridLayoutGroup::SetChildAlignment);
    ComponentRegistry::Register<ContentSizeFitter>("ContentSizeFitter")
        .Field("horizontalFit", &ContentSizeFitter::SetHorizontalFit)
        .Field("verticalFit", &ContentSizeFitter::SetVerticalFit);

    ComponentRegistry::Register<Camera>("Camera")
        .Field("orthographic", &Camera::SetOrthographic)
        .Field("orthographicSize", &Camera::SetOrthographicSize)
        .Field("fieldOfView", &Camera::SetFieldOfView)
        .Field("nearClipPlane", &Camera::SetNearClipPlane)
        .Field("farClipPlane", &Camera::SetFarClipPlane)
        .Field("rect", &Camera::SetRect)
        .Field("depth", &Camera::SetDepth)
        .Field("backgroundColor", &Camera::SetBackgroundColor);
    ComponentRegistry::Register<MeshFilter>("MeshFilter");
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer")
        .Field("shader",
               [](MeshRenderer& r, const nlohmann::json& value, FieldContext& ctx) {
                   std::string shader;
                   if (!FieldReader<std::string>::Read(value, ctx, shader)) return false;
                   // Each read makes its own Material. Two renderers that name the same shader
                   // therefore hold two separate materials, and changing one through its renderer
                   // does not change the other.
                   r.SetSharedMaterial(std::make_shared<Material>(Shader::Find(shader)));
                   return true;
               })
        .Field("sortingOrder", &MeshRenderer::sortingOrder);
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem")
        .Field("startColor",
               [](ParticleSystem& p, const nlohmann::json& value, FieldContext& ctx) {
                   Color c;
                   if (!FieldReader<Color>::Read(value, ctx, c)) return false;
                   // SetStartColor takes a MinMaxGradient, so the single colour is wrapped in one.
                   p.SetStartColor(MinMaxGradient(c));
                   return true;
               })
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("loop", &ParticleSystem::loop);
    ComponentRegistry::Register<SkeletonGraphic>("SkeletonGraphic")
        .Field("color", &SkeletonGraphic::SetColor)
        .Field("raycastTarget", &SkeletonGraphic::SetRaycastTarget)
        .Field("skeletonDataAsset", &SkeletonGraphic::skeletonDataAsset)
        .Field("animationName",
               [](SkeletonGraphic& g, const nlohmann::json& value, FieldContext& ctx) {
                   std::string name;
                   if (!FieldReader<std::string>::Read(value, ctx, name)) return false;
                   // Passes the component's current loop setting back in, so choosing an animation
                   // by name does not alter it. The fields registered here include none for
                   // looping.
                   g.SetAnimation(name, g.loop());
                   return true;
               });
}

}  // namespace engine
