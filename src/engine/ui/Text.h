#pragma once
// Text: UTF-8 text drawn with a font (nullptr: the default face, Noto Sans CJK SC), a size in
// units, a style, the colour, one of nine alignments, line spacing, wrapping or overflow
// horizontally, truncation or overflow vertically, and the "<quad>" placeholder markup (see
// TextGenerator.h for the layout rules).
//
// As a layout element (priority 0) it reports a minimum of 0, its preferred width (the text on
// one line, no wrapping) and preferred height (wrapped at the rectangle's current width), and no
// flexible size; every setter that can change them marks the layout for a rebuild.
//
// cachedTextGenerator() is the layout report of the current text, computed again only when a
// setting, the rectangle or the canvas scale changed. The mesh is the report's quads without
// the final entry's, one quad per character entry (so quad i of the vertex stream, vertices
// 6i..6i+5, is character i); its texture is the face's glyph atlas.
//
// Failures are reported, not raised: a font that cannot be opened draws nothing (logged once).
// NOT thread safe: main thread only.

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

class Text : public Graphic, public ILayoutElement {
public:
    const std::string& text() const { return text_; }
    void SetText(std::string text);
    const std::shared_ptr<const FontAsset>& font() const { return font_; }
    void SetFont(std::shared_ptr<const FontAsset> font);
    int fontSize() const { return fontSize_; }
    // At least 1.
    void SetFontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor alignment);
    float lineSpacing() const { return lineSpacing_; }
    // Non-finite values are refused with a warning.
    void SetLineSpacing(float spacing);
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    bool supportRichText() const { return richText_; }
    void SetSupportRichText(bool rich);

    // Pixels per unit: the scale factor of the canvas the text is on (1 without one).
    float pixelsPerUnit() const;
    // The layout report (see above).
    const TextLayout& cachedTextGenerator();
    // Width without wrapping, height with wrapping at the current width, in units. Computed
    // again only when a setting, the width or the canvas scale changed.
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float minHeight() const override { return 0; }
    float preferredHeight() const override;

    std::shared_ptr<const Texture2D> mainTexture() const override;

protected:
    void OnPopulateMesh(Mesh& mesh) override;
    void CheckDirty() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    TextGenerationSettings Settings() const;
    void Changed();
    // A preferred size and what it was computed for.
    struct CachedSize {
        bool valid = false;
        float scale = 0;
        float width = 0;  // the rectangle's width (for the height only)
        float value = 0;
    };

    std::string text_;
    std::shared_ptr<const FontAsset> font_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    float lineSpacing_ = 1;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    bool richText_ = true;

    bool layoutDirty_ = true;
    Rect layoutRect_{};
    float layoutScale_ = 0;
    Color layoutColor_{};
    TextLayout layout_;
    mutable CachedSize preferredWidth_, preferredHeight_;
};

}  // namespace engine
