/*
 * Turns the calls of one frame into a list of positioned rectangles. The methods share a static
 * cursor (x, rowTop, rowHeight) that Space and Box advance and that NextRow moves down by the
 * tallest box of the row. Each method fetches it through Current(), which starts afresh when the
 * frame number changes, so a row left open ends with its frame.
 */
#include "engine/ui/GUILayout.h"

#include <algorithm>

#include "engine/ui/TextGenerator.h"
#include "engine/ui/UiLoop.h"

namespace engine {
namespace {

struct State {
    int frame = -1;
    std::vector<GUILayout::Item> items;
    bool inRow = false;
    float x = 0, rowTop = 0, rowHeight = 0;
};

State& Current() {
    static State state;
    if (state.frame != UiLoop::frame()) {
        state = State{};
        state.frame = UiLoop::frame();
    }
    return state;
}

void NextRow(State& s) {
    s.rowTop += s.rowHeight;
    s.rowHeight = 0;
    s.x = 0;
}

}  // namespace

void GUILayout::BeginHorizontal() {
    State& s = Current();
    if (s.inRow) NextRow(s);
    s.inRow = true;
}

void GUILayout::EndHorizontal() {
    State& s = Current();
    if (!s.inRow) return;
    s.inRow = false;
    NextRow(s);
}

void GUILayout::Space(float pixels) {
    State& s = Current();
    // Outside a row the gap still shifts the next Box, whose NextRow then puts x back to 0.
    if (pixels > 0) s.x += pixels;
}

void GUILayout::Box(const std::string& text) {
    State& s = Current();
    TextGenerationSettings settings;
    settings.fontSize = kFontSize;
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    settings.richText = false;
    const float width = PreferredTextWidth(text, settings) + 2 * kPadding;
    const float height = PreferredTextHeight(text, settings) + 2 * kPadding;
    s.items.push_back({{s.x, s.rowTop, width, height}, text});
    s.rowHeight = std::max(s.rowHeight, height);
    if (s.inRow) {
        s.x += width;
    } else {
        NextRow(s);
    }
}

const std::vector<GUILayout::Item>& GUILayout::Items() {
    return Current().items;
}

}  // namespace engine
