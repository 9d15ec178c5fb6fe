/*
 * Draws the lines of a text as child images and dims them while the text is pressed. Update
 * watches the text's layout and calls CreateLines, which asks LineProperties for one description
 * per usable line and turns it into a filled texture, a sprite and a child object. The images kept
 * in _lines are what the pointer handlers later fade and restore.
 */
#include "host/widgets/TextUnderLine.h"

#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "host/logging/_l.h"

namespace host {
namespace {

// Horizontal: 0 left, 1 centre, 2 right; vertical: 0 upper, 1 middle, 2 lower.
int Column(engine::TextAnchor anchor) {
    return static_cast<int>(anchor) % 3;
}
int Row(engine::TextAnchor anchor) {
    return static_cast<int>(anchor) / 3;
}

}  // namespace

void TextUnderLine::Awake() {
    _text = GetComponent<engine::Text>();
}

std::vector<UnderlineProperty> TextUnderLine::LineProperties() {
    std::vector<UnderlineProperty> out;
    engine::Text* text = _text.get();
    if (text == nullptr) return out;
    const engine::TextLayout& layout = text->cachedTextGenerator();
    // Font size 20 and 5 characters give 80; a single character or none gives zero or less, which
    // CreateLines skips.
    const float width =
        static_cast<float>(text->fontSize()) * static_cast<float>(layout.characterCount() - 1);
    const float drop = PositionEnum == LinePosition::Top      ? 0.0f
                       : PositionEnum == LinePosition::Middle ? 0.5f
                                                              : 1.0f;
    const engine::TextAnchor anchor = text->alignment();
    // Rows count downwards while pivot y counts upwards, hence the 1 minus: anchor 5 gives (1,
    // 0.5), anchor 0 gives (0, 1).
    const engine::Vector2 pivot{Column(anchor) * 0.5f, 1 - Row(anchor) * 0.5f};
    for (const engine::UILineInfo& line : layout.lines) {
        if (line.startCharIdx < 0 || line.startCharIdx >= layout.characterCount()) continue;
        const engine::Vector2 cursor = layout.characters[line.startCharIdx].cursorPos;
        UnderlineProperty p;
        p._color = text->color();
        p._height = LineHeight;
        p._width = width;
        // With cursor y 10 and line height 24, Top stays at 10, Middle comes to -2 and Under to
        // -14.
        p._position = {cursor.x, cursor.y - drop * line.height, 0};
        p._privot = pivot;
        out.push_back(p);
    }
    return out;
}

void TextUnderLine::CreateLines() {
    engine::Transform* self = transform();
    for (int i = self->childCount() - 1; i >= 0; --i)
        engine::Object::Destroy(self->GetChild(i)->gameObject());
    _lines.clear();
    const std::vector<UnderlineProperty> properties = LineProperties();
    const int column = _text ? Column(_text->alignment()) : 0;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const UnderlineProperty& p = properties[i];
        // Width is cut and height rounded up, so a LineHeight of 0.5 still gives a texture one
        // pixel high.
        const int w = static_cast<int>(p._width), h = static_cast<int>(std::ceil(p._height));
        if (w <= 0 || h <= 0) continue;  // an empty text: no line rather than no texture
        auto texture = engine::Texture2D::Create(w, h, "underline");
        if (!texture) continue;
        texture->SetPixels(std::vector<engine::Color>(static_cast<std::size_t>(w) * h, p._color));
        texture->Apply();
        auto sprite = engine::Sprite::Create(
            texture, engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
        engine::GameObject* go = engine::GameObject::CreateUi("underline" + std::to_string(i));
        go->transform()->SetParent(self, false);
        engine::RectTransform* rect = go->EnsureRectTransform();
        rect->SetPivot(p._privot);
        auto* image = go->AddComponent<engine::Image>();
        image->SetRaycastTarget(false);
        image->SetSprite(sprite);
        image->SetNativeSize();
        // The pivot decides which edge x places. A right-aligned line of width 80 with its cursor
        // at -40 has its right edge put at 40, so it still starts at the cursor.
        const float x = column == 1 ? 0 : column == 2 ? p._position.x + p._width : p._position.x;
        go->transform()->SetLocalPosition({x, p._position.y, 0});
        _lines.emplace_back(image);
    }
}

void TextUnderLine::Update() {
    if (!_text) _text = GetComponent<engine::Text>();
    engine::Text* text = _text.get();
    if (text == nullptr) return;
    const engine::TextLayout& layout = text->cachedTextGenerator();
    if (layout.lines.empty()) return;
    // The flag forces the first pass, whatever the count is; after that only a changed count
    // rebuilds the lines.
    if (!_isInitUnderline || layout.characterCount() != _curCharacterCount) {
        _isInitUnderline = true;
        _curCharacterCount = layout.characterCount();
        CreateLines();
    }
}

void TextUnderLine::ScaleAlpha(float factor) {
    for (const auto& line : _lines) {
        if (engine::Image* image = line.get()) {
            engine::Color c = image->color();
            // Works on the current alpha, so the two pointer factors cancel: 0.5 goes to 0.35 and
            // back to 0.5, up to rounding.
            c.a *= factor;
            image->SetColor(c);
        }
    }
}

void TextUnderLine::OnPointerDown(engine::PointerEventData&) {
    if (SupportClick) ScaleAlpha(0.7f);
}

void TextUnderLine::OnPointerUp(engine::PointerEventData&) {
    if (SupportClick) ScaleAlpha(1 / 0.7f);
}

void TextUnderLine::OnPointerClick(engine::PointerEventData&) {
    if (!SupportClick || !_clickEvent) return;
    try {
        _clickEvent();
    } catch (const std::exception& ex) {
        _l::e(ex);
    }
}

}  // namespace host
