/*
 * Holds the text of an entry field and passes typed text to the one field that has the focus, kept
 * in a single shared reference. Typing and Backspace both end in SetText, which applies the limit,
 * refreshes the display through Show and then reports the change. ActivateInputField and
 * DeactivateInputField move the focus; presses, selection, Return and disabling all go through
 * them, so the end-of-edit event has a single source.
 */
#include "engine/ui/InputField.h"

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

Ref<InputField> g_focused;

// In UTF-8 the second and later bytes of a character have the bits 10xxxxxx, which the mask
// isolates.
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

std::size_t CountCharacters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += IsContinuation(byte) ? 0 : 1;
    return count;
}

// The first `limit` characters of UTF-8 text.
std::string CutToCharacters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The count is compared before it is raised: with limit 2, "abc" is cut at index 2, where
        // "c" starts, so no character is split.
        if (!IsContinuation(static_cast<unsigned char>(text[i])) && count++ == limit)
            return text.substr(0, i);
    }
    return text;
}

}  // namespace

InputField* InputField::focused() {
    InputField* field = g_focused.get();
    // A field that holds the reference but is inactive or disabled counts as no focus.
    return field != nullptr && field->isActiveAndEnabled() ? field : nullptr;
}

void InputField::SendTextInput(const std::string& text) {
    InputField* field = focused();
    if (field == nullptr) return;
    // Collected first so that one call changes the text at most once; "ab\ncd" appends "ab", ends
    // editing and drops "cd".
    std::string pending;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            field->Append(pending);
            field->DeactivateInputField();
            return;
        }
        pending += c;
    }
    field->Append(pending);
}

void InputField::SetText(std::string text) {
    if (characterLimit_ > 0)
        text = CutToCharacters(text, static_cast<std::size_t>(characterLimit_));
    // Setting equal text refreshes the display without an event.
    if (text == text_) {
        Show();
        return;
    }
    text_ = std::move(text);
    Show();
    onValueChanged_.Invoke("value change of the input field '" + name() + "'", text_);
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit_ = limit < 0 ? 0 : limit;
    // Reapplying the text cuts it to the new limit, with an event only if it got shorter.
    SetText(text_);
}

Text* InputField::textComponent() const {
    return textComponent_.get();
}

void InputField::SetTextComponent(Text* text) {
    textComponent_ = text;
    Show();
}

Graphic* InputField::placeholder() const {
    return placeholder_.get();
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    placeholder_ = placeholder;
    Show();
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    InputField* old = focused();
    if (old == this) return;
    if (old != nullptr) old->DeactivateInputField();
    g_focused = this;
}

void InputField::DeactivateInputField() {
    if (g_focused.get() != this) return;
    // Cleared before the event, so a listener can focus another field without losing that focus on
    // return.
    g_focused = nullptr;
    onEndEdit_.Invoke("end of editing of the input field '" + name() + "'", text_);
}

// A press focuses the field again after Enter ended editing while it stayed selected.
void InputField::OnPointerDown(PointerEventData& event) {
    Selectable::OnPointerDown(event);
    ActivateInputField();
}

void InputField::OnSelect(PointerEventData* event) {
    ActivateInputField();
}

void InputField::OnDeselect(PointerEventData* event) {
    DeactivateInputField();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    Show();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::Update() {
    if (!isFocused()) return;
    if (Input::GetKeyDown(KeyCode::Backspace)) RemoveLast();
    if (Input::GetKeyDown(KeyCode::Return)) DeactivateInputField();
}

void InputField::Append(const std::string& text) {
    if (text.empty()) return;
    if (characterLimit_ > 0 && CountCharacters(text_) >= static_cast<std::size_t>(characterLimit_))
        return;
    SetText(text_ + text);
}

void InputField::RemoveLast() {
    if (text_.empty()) return;
    // Steps back over continuation bytes to the start of the last character, so a two-byte "é"
    // goes as a whole.
    std::size_t end = text_.size() - 1;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text_[end])))
        --end;
    SetText(text_.substr(0, end));
}

void InputField::Show() const {
    if (Text* shown = textComponent_.get()) {
        shown->SetText(contentType == ContentType::Password
                           ? std::string(CountCharacters(text_), '*')
                           : text_);
    }
    if (Graphic* hint = placeholder_.get()) hint->gameObject()->SetActive(text_.empty());
}

}  // namespace engine
