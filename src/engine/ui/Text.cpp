/*
 * Keeps a text's settings and turns them into a cached layout, preferred sizes and a mesh. Setters
 * store a value and call Changed, which drops the caches and marks the graphic; the next reader
 * gathers Settings and computes again. Rectangle, colour and canvas scale can change without a
 * setter here, so the caches also remember the values they were made with and compare them on use.
 */
#include "engine/ui/Text.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void Text::SetText(std::string text) {
    // Setting the same text again costs no new layout or mesh.
    if (text == text_) return;
    text_ = std::move(text);
    Changed();
}

void Text::SetFont(std::shared_ptr<const FontAsset> font) {
    font_ = std::move(font);
    Changed();
}

void Text::SetFontSize(int size) {
    // Clamped before the comparison, so setting 0 on a text of size 1 changes nothing.
    size = size > 0 ? size : 1;
    if (size == fontSize_) return;
    fontSize_ = size;
    Changed();
}

void Text::SetFontStyle(FontStyle style) {
    fontStyle_ = style;
    Changed();
}

void Text::SetAlignment(TextAnchor alignment) {
    alignment_ = alignment;
    Changed();
}

void Text::SetLineSpacing(float spacing) {
    if (!std::isfinite(spacing)) {
        Log::Warning("a non-finite line spacing was refused on '" + name() + "'");
        return;
    }
    lineSpacing_ = spacing;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    horizontalOverflow_ = mode;
    Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    verticalOverflow_ = mode;
    Changed();
}

void Text::SetSupportRichText(bool rich) {
    richText_ = rich;
    Changed();
}

float Text::pixelsPerUnit() const {
    // Starts at the text's own object and stops at the nearest canvas above it, even if that
    // canvas has an unusable scale; the result is thus finite and above 0, fit to divide by.
    for (Transform* t = transform(); t; t = t->parent()) {
        if (auto* canvas = t->gameObject()->GetComponent<Canvas>()) {
            const float scale = canvas->scaleFactor();
            return scale > 0 && std::isfinite(scale) ? scale : 1;
        }
    }
    return 1;
}

TextGenerationSettings Text::Settings() const {
    TextGenerationSettings s;
    s.font = font_;
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.lineSpacing = lineSpacing_;
    s.textAnchor = alignment_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.richText = richText_;
    s.color = color();
    s.rect = GetPixelAdjustedRect();
    s.pixelsPerUnit = pixelsPerUnit();
    return s;
}

const TextLayout& Text::cachedTextGenerator() {
    const TextGenerationSettings s = Settings();
    // The colour is part of the key because it is written into the vertices. The generation check
    // catches an atlas that grew after this layout, which leaves its texture coordinates out of
    // date.
    if (layoutDirty_ || !(s.rect == layoutRect_) || s.pixelsPerUnit != layoutScale_ ||
        !(s.color == layoutColor_) ||
        (layout_.face && layout_.atlasGeneration != layout_.face->atlasGeneration())) {
        layout_ = GenerateText(text_, s);
        layoutDirty_ = false;
        layoutRect_ = s.rect;
        layoutScale_ = s.pixelsPerUnit;
        layoutColor_ = s.color;
    }
    return layout_;
}

void Text::Changed() {
    layoutDirty_ = true;
    preferredWidth_.valid = preferredHeight_.valid = false;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::OnEnable() {
    Graphic::OnEnable();
    SetLayoutDirty();
}

void Text::OnDisable() {
    SetLayoutDirty();
}

float Text::preferredWidth() const {
    const TextGenerationSettings s = Settings();
    // The rectangle's width is no part of this key, since the text is measured unwrapped; the
    // stored 0 is only a filler.
    if (!preferredWidth_.valid || preferredWidth_.scale != s.pixelsPerUnit)
        preferredWidth_ = {true, s.pixelsPerUnit, 0, PreferredTextWidth(text_, s)};
    return preferredWidth_.value;
}

float Text::preferredHeight() const {
    const TextGenerationSettings s = Settings();
    // Wrapping depends on the width, so a resized rectangle needs a new height even though no
    // setter ran.
    if (!preferredHeight_.valid || preferredHeight_.scale != s.pixelsPerUnit ||
        preferredHeight_.width != s.rect.width)
        preferredHeight_ = {true, s.pixelsPerUnit, s.rect.width, PreferredTextHeight(text_, s)};
    return preferredHeight_.value;
}

std::shared_ptr<const Texture2D> Text::mainTexture() const {
    // The atlas of the last layout made, so it is null until cachedTextGenerator has run once.
    return layout_.atlas;
}

void Text::CheckDirty() {
    // layoutScale_ starts at 0 and a real scale is above 0, so this also holds until the first
    // layout is made.
    if (pixelsPerUnit() != layoutScale_) Changed();
    // A grown atlas moves the glyphs' coordinates, not their sizes.
    if (layout_.face && layout_.atlasGeneration != layout_.face->atlasGeneration()) {
        // Preferred sizes stay valid here, so Changed would rebuild more than is needed.
        layoutDirty_ = true;
        SetVerticesDirty();
    }
}

void Text::OnPopulateMesh(Mesh& mesh) {
    const TextLayout& layout = cachedTextGenerator();
    // Every character entry but the final one; quad i is character i.
    const int quads = layout.characterCount() - 1;
    for (int i = 0; i < quads; ++i) {
        const UIVertex* v = &layout.verts[static_cast<std::size_t>(i) * 4];
        mesh.AddQuad({v[0], v[1], v[2], v[3]});
    }
}

}  // namespace engine
