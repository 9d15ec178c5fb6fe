/*
 * Spreads a text's letters by sliding their finished quads sideways. SetSpace stores the spacing
 * and marks the graphic dirty; ModifyVertices reads the string, font size and alignment of the
 * text on the same object and walks the string line by line in step with the mesh. The shifts go
 * into a copy that replaces the mesh only at the end.
 */
#include "host/widgets/LetterSpace.h"

#include <cmath>

#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "host/logging/_l.h"

namespace host {
namespace {

// 0 for left alignments, 0.5 for centred, 1 for right ones.
float LineFactor(engine::TextAnchor anchor) {
    switch (anchor) {
        case engine::TextAnchor::UpperCenter:
        case engine::TextAnchor::MiddleCenter:
        case engine::TextAnchor::LowerCenter:
            return 0.5f;
        case engine::TextAnchor::UpperRight:
        case engine::TextAnchor::MiddleRight:
        case engine::TextAnchor::LowerRight:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

void LetterSpace::SetSpace(float value) {
    // A NaN let in here would spread to the x of the shifted vertices.
    if (!std::isfinite(value) || value == m_space) return;
    m_space = value;
    SetGraphicDirty();
}

void LetterSpace::ModifyVertices(std::vector<engine::UIVertex>& vertices) {
    if (!isActiveAndEnabled()) return;
    auto* text = GetComponent<engine::Text>();
    if (text == nullptr) {
        _l::w("LetterSpace Missing Text Componet");
        return;
    }
    const std::vector<char32_t> chars = engine::DecodeUtf8(text->text());
    const float letterOffset = m_space * static_cast<float>(text->fontSize()) / 100;
    const float factor = LineFactor(text->alignment());
    std::vector<engine::UIVertex> moved = vertices;
    std::size_t index = 0;
    for (std::size_t lineStart = 0; lineStart <= chars.size();) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < chars.size() && chars[lineEnd] != U'\n')
            ++lineEnd;
        const std::size_t n = lineEnd - lineStart;
        if (n > 0) {
            // A line of n letters has n - 1 gaps. With space 10 and font size 20 the offset is 2,
            // so three centred letters get a lineShift of 2 and move by -2, 0 and 2.
            const float lineShift = factor * letterOffset * static_cast<float>(n - 1);
            for (std::size_t j = 0; j < n; ++j, ++index) {
                if (index * 6 + 6 > moved.size()) return;  // fewer quads than characters
                const float dx = letterOffset * static_cast<float>(j) - lineShift;
                for (std::size_t v = index * 6; v < index * 6 + 6; ++v)
                    moved[v].position.x += dx;
            }
        }
        if (lineEnd == chars.size()) break;
        // Keeps the quad index level with the character index, as a break has a quad too.
        ++index;  // the line break
        lineStart = lineEnd + 1;
    }
    vertices = std::move(moved);
}

}  // namespace host
