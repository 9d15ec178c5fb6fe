#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

Transform* FindDescendant(Transform* at, const std::string& name) {
    for (int i = 0; i < at->childCount(); ++i) {
        Transform* child = at->GetChild(i);
        if (child->name() == name) return child;
        if (Transform* below = FindDescendant(child, name)) return below;
    }
    return nullptr;
}

// The path of names from `ancestor` (excluded) down to `t`; empty when t is the ancestor, and
// false when t is not below it.
bool PathBelow(const Transform* ancestor, const Transform* t, std::string& path) {
    path.clear();
    for (const Transform* at = t; at != ancestor; at = at->parent()) {
        if (at == nullptr) return false;
        path = path.empty() ? at->name() : at->name() + "/" + path;
    }
    return true;
}

// The component of the template item's part at the same place in a copy of the item.
template <typename T>
T* Counterpart(const Transform* templateItem, const T* part, Transform* copy) {
    if (part == nullptr) return copy->gameObject()->GetComponentInChildren<T>(true);
    std::string path;
    if (!PathBelow(templateItem, part->transform(), path)) return nullptr;
    Transform* found = path.empty() ? copy : copy->Find(path);
    return found != nullptr ? found->gameObject()->GetComponent<T>() : nullptr;
}

RectTransform* Stretch(GameObject* object) {
    RectTransform* rect = object->EnsureRectTransform();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({0, 0});
    rect->SetAnchoredPosition({0, 0});
    return rect;
}

}  // namespace

void Dropdown::SetOptions(std::vector<OptionData> options) {
    options_ = std::move(options);
    SetValueWithoutNotify(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        options_.push_back({text, nullptr});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    const int before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before)
        onValueChanged_.Invoke("value change of the dropdown '" + name() + "'", value_);
}

void Dropdown::SetValueWithoutNotify(int value) {
    value_ = options_.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetTemplate(RectTransform* rect) {
    template_ = rect;
    if (rect != nullptr) rect->gameObject()->SetActive(false);
}

void Dropdown::SetCaptionText(Text* text) {
    captionText_ = text;
    RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* image) {
    captionImage_ = image;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    const OptionData shown =
        options_.empty() ? OptionData{} : options_[static_cast<std::size_t>(value_)];
    if (Text* text = captionText_.get()) text->SetText(shown.text);
    if (Image* image = captionImage_.get()) {
        image->SetSprite(shown.image);
        image->SetEnabled(shown.image != nullptr);
    }
}

void Dropdown::OnPointerClick(PointerEventData& event) {
    Show();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

void Dropdown::Show() {
    if (!IsInteractable() || !isActiveAndEnabled() || IsExpanded()) return;
    RectTransform* templ = template_.get();
    if (templ == nullptr) {
        Log::Error("Dropdown '" + name() + "' has no template to show its list from");
        return;
    }
    Canvas* own = Canvas::BatchOf(gameObject());
    if (own == nullptr) {
        Log::Error("Dropdown '" + name() + "' is not on a canvas");
        return;
    }
    Canvas* root = own->rootCanvas();
    if (FindDescendant(templ, "Item") == nullptr) {
        Log::Error("Dropdown '" + name() + "': its template has no \"Item\"");
        return;
    }
    GameObject* list = CreateDropdownList(templ->gameObject());
    if (list == nullptr) return;
    list->SetName("Dropdown List");
    list->transform()->SetParent(templ->parent(), false);
    list->SetActive(true);
    auto* listCanvas = list->GetComponent<Canvas>();
    if (listCanvas == nullptr) listCanvas = list->AddComponent<Canvas>();
    listCanvas->SetOverrideSorting(true);
    listCanvas->SetSortingOrder(kListSortingOrder);
    if (list->GetComponent<GraphicRaycaster>() == nullptr) list->AddComponent<GraphicRaycaster>();

    // One copy of the item per option, in option order, where the template's item stands.
    Transform* templateItem = FindDescendant(templ, "Item");
    Transform* item = FindDescendant(list->transform(), "Item");
    Transform* holder = item->parent();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        GameObject* copy = Object::Instantiate(item->gameObject(), holder);
        copy->SetName("Item " + std::to_string(i) + ": " + options_[i].text);
        copy->SetActive(true);
        if (Text* text = Counterpart(templateItem, itemText_.get(), copy->transform()))
            text->SetText(options_[i].text);
        if (itemImage_.get() != nullptr) {
            if (Image* image = Counterpart(templateItem, itemImage_.get(), copy->transform())) {
                image->SetSprite(options_[i].image);
                image->SetEnabled(options_[i].image != nullptr);
            }
        }
        auto* button = copy->GetComponent<Button>();
        if (button == nullptr) button = copy->AddComponent<Button>();
        Ref<Dropdown> self(this);
        const int index = static_cast<int>(i);
        button->onClick().AddListener([self, index] {
            if (Dropdown* dropdown = self.get()) dropdown->Choose(index);
        });
    }
    Object::DestroyImmediate(item->gameObject());
    list_ = list;
    blocker_ = CreateBlocker(root);
}

void Dropdown::Choose(int index) {
    SetValue(index);
    Hide();
}

void Dropdown::Hide() {
    if (GameObject* list = list_.get()) DestroyDropdownList(list);
    list_ = nullptr;
    if (GameObject* blocker = blocker_.get()) DestroyBlocker(blocker);
    blocker_ = nullptr;
}

GameObject* Dropdown::CreateDropdownList(GameObject* templateObject) {
    return Object::Instantiate(templateObject);
}

void Dropdown::DestroyDropdownList(GameObject* list) {
    Object::Destroy(list);
}

GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas) {
    GameObject* blocker = GameObject::CreateUi("Blocker");
    blocker->transform()->SetParent(rootCanvas->transform(), false);
    Stretch(blocker);
    auto* canvas = blocker->AddComponent<Canvas>();
    canvas->SetOverrideSorting(true);
    const Canvas* listCanvas = list_.get() != nullptr ? list_->GetComponent<Canvas>() : nullptr;
    canvas->SetSortingLayerName(listCanvas != nullptr ? listCanvas->sortingLayerName() : "Default");
    canvas->SetSortingOrder(
        (listCanvas != nullptr ? listCanvas->sortingOrder() : kListSortingOrder) - 1);
    blocker->AddComponent<GraphicRaycaster>();
    blocker->AddComponent<Image>()->SetColor(Color::Clear());
    Ref<Dropdown> self(this);
    blocker->AddComponent<Button>()->onClick().AddListener([self] {
        if (Dropdown* dropdown = self.get()) dropdown->Hide();
    });
    return blocker;
}

void Dropdown::DestroyBlocker(GameObject* blocker) {
    Object::Destroy(blocker);
}

}  // namespace engine
