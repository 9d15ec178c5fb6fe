/*
 * Puts a click catcher behind an open drop-down list and hands the closing click on to what lies
 * beneath. The catcher's listener leads back into OnBlockerClick. DropDownShow gets true once the
 * catcher is complete, and false after the base class has handled its removal.
 */
#include "host/widgets/UIDropDown.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "host/logging/CallbackBorder.h"
#include "host/widgets/TouchEventListener.h"

namespace host {

using engine::GameObject;

GameObject* UIDropDown::CreateBlocker(engine::Canvas* rootCanvas) {
    GameObject* blocker = GameObject::CreateUi("Blocker");
    blocker->transform()->SetParent(rootCanvas->transform(), false);
    engine::RectTransform* rect = blocker->EnsureRectTransform();
    // Anchors at opposite corners with no extra size keep the blocker as large as the root canvas.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({0, 0});
    auto* canvas = blocker->AddComponent<engine::Canvas>();
    canvas->SetOverrideSorting(true);
    const GameObject* list = dropdownList();
    const engine::Canvas* listCanvas =
        list != nullptr ? list->GetComponent<engine::Canvas>() : nullptr;
    canvas->SetSortingLayerName(listCanvas != nullptr ? listCanvas->sortingLayerName() : "Default");
    // With the list at order 10 the blocker gets 9, so the list stays above it and takes its own
    // clicks.
    canvas->SetSortingOrder(
        (listCanvas != nullptr ? listCanvas->sortingOrder() : kListSortingOrder) - 1);
    blocker->AddComponent<engine::GraphicRaycaster>();
    blocker->AddComponent<engine::Image>()->SetColor(engine::Color::Clear());
    // The click may come after the drop-down is destroyed; self then yields null and nothing runs.
    engine::Ref<UIDropDown> self(this);
    TouchEventListener::AddOn(blocker)->onClick = [self](GameObject* go, const std::string& tag,
                                                         engine::PointerEventData& event) {
        if (UIDropDown* dropdown = self.get()) dropdown->OnBlockerClick(go, tag, event);
    };
    CallSafely("UIDropDown.DropDownShow", DropDownShow, true);
    return blocker;
}

void UIDropDown::DestroyBlocker(GameObject* blocker) {
    engine::Dropdown::DestroyBlocker(blocker);
    CallSafely("UIDropDown.DropDownShow", DropDownShow, false);
}

void UIDropDown::OnBlockerClick(GameObject* go, const std::string& eventTag,
                                engine::PointerEventData& eventData) {
    // The blocker is destroyed at the end of the frame, so it still lies under the pointer.
    GameObject* blocker = this->blocker() != nullptr ? this->blocker() : go;
    Hide();
    // Skipping the blocker keeps the forwarded click from reaching its listener and running this
    // method again.
    SendToElementsUnder(eventData, engine::EventKind::PointerClick,
                        [blocker](GameObject* object) { return object == blocker; });
}

}  // namespace host
