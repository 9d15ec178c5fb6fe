#pragma once
// Dropdown: a button that shows a list of options and keeps the chosen one.
//
// options (text and image), value (the chosen index, clamped to the options), onValueChanged
// (index) when the user or SetValue changes it; the caption text and image show the chosen
// option. `template` is an inactive child that describes the list: it holds an object named
// "Item" whose Text (itemText, or the first one below the item) and Image (itemImage) show one
// option.
//
// Show (a click on the dropdown): CreateDropdownList copies the template as "Dropdown List"
// beside it, with its own Canvas that overrides sorting at order 30000 on the template's
// sorting layer (above everything) and a GraphicRaycaster; one copy of "Item" per option, the
// chosen one first in line as it stands; a click on an item chooses it and hides the list.
// Behind the list CreateBlocker(rootCanvas) makes "Blocker", a transparent full-screen element
// under the root canvas with its own canvas one order below the list, a raycaster, a clear
// image and a Button that hides the list. Hide destroys both through DestroyDropdownList and
// DestroyBlocker. The four steps are virtual so that a subclass can replace them.
//
// NOT thread safe: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Canvas;
class Image;
class Text;

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<const Sprite> image;
    };
    static constexpr int kListSortingOrder = 30000;

    const std::vector<OptionData>& options() const { return options_; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& options);
    void ClearOptions();

    int value() const { return value_; }
    // Clamped to the options; runs onValueChanged when it changes.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    UiValueEvent<int>& onValueChanged() { return onValueChanged_; }

    RectTransform* templateRect() const { return template_.get(); }
    void SetTemplate(RectTransform* rect);
    Text* captionText() const { return captionText_.get(); }
    void SetCaptionText(Text* text);
    Image* captionImage() const { return captionImage_.get(); }
    void SetCaptionImage(Image* image);
    Text* itemText() const { return itemText_.get(); }
    void SetItemText(Text* text) { itemText_ = text; }
    Image* itemImage() const { return itemImage_.get(); }
    void SetItemImage(Image* image) { itemImage_ = image; }

    void Show();
    void Hide();
    bool IsExpanded() const { return list_.get() != nullptr; }
    // The shown list and blocker (nullptr while hidden).
    GameObject* dropdownList() const { return list_.get(); }
    GameObject* blocker() const { return blocker_.get(); }
    void RefreshShownValue();

    void OnPointerClick(PointerEventData& event) override;

protected:
    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blocker);
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* list);
    void OnDisable() override;

private:
    void Choose(int index);

    std::vector<OptionData> options_;
    int value_ = 0;
    UiValueEvent<int> onValueChanged_;
    Ref<RectTransform> template_;
    Ref<Text> captionText_;
    Ref<Image> captionImage_;
    Ref<Text> itemText_;
    Ref<Image> itemImage_;
    Ref<GameObject> list_;
    Ref<GameObject> blocker_;
};

}  // namespace engine
