#pragma once
// UIDropDown: the toolkit's drop-down whose closing click also reaches the elements under it.
//
// CreateBlocker(rootCanvas) makes "Blocker", a transparent full-screen element under the root
// canvas with its own canvas that overrides sorting, on the sorting layer of the shown
// "Dropdown List" and one order below it, a raycaster, a clear image and a TouchEventListener
// whose onClick runs OnBlockerClick; then DropDownShow(true). DestroyBlocker destroys it as the
// toolkit's drop-down does, then DropDownShow(false). OnBlockerClick hides the list and, when
// there is an event system, sends the click to every element under the pointer other than the
// blocker itself.
//
// NOT thread safe: main thread only.

#include <functional>
#include <string>

// Dropdown.h holds references to these two types inline.
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
// (keep after the two above)
#include "engine/ui/Dropdown.h"

namespace host {

class UIDropDown : public engine::Dropdown {
public:
    std::function<void(bool)> DropDownShow;

    void OnBlockerClick(engine::GameObject* go, const std::string& eventTag,
                        engine::PointerEventData& eventData);

protected:
    engine::GameObject* CreateBlocker(engine::Canvas* rootCanvas) override;
    void DestroyBlocker(engine::GameObject* blocker) override;
};

}  // namespace host
