#pragma once
// Immediate drawing for the interface pass (OnGUI): a horizontal row of items placed left to
// right from the top-left corner of the screen, in screen pixels:
//
//   GUILayout::BeginHorizontal();
//   GUILayout::Space(70);
//   GUILayout::Box(text);       // a dark box sized to its text, the text white inside
//   GUILayout::EndHorizontal();
//
// A row (or an item outside a row) starts below the previous row. The items of a frame are
// what that frame's interface pass asked for; the renderer draws them above every canvas.
//
// NOT thread safe: main thread only.

#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {

class GUILayout {
public:
    struct Item {
        Rect rect;  // screen pixels, origin top-left, y down
        std::string text;
    };

    static void BeginHorizontal();
    static void EndHorizontal();
    static void Space(float pixels);
    static void Box(const std::string& text);

    // The items of the current frame (UiLoop::frame()); older ones are dropped.
    static const std::vector<Item>& Items();
    static constexpr int kFontSize = 18;
    static constexpr float kPadding = 4;
};

}  // namespace engine
