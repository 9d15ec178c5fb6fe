#pragma once
// InputField: a one-line text entry. A press on it selects it and gives it the focus (one
// field at a time); typed text (InputField::SendTextInput, fed by the window's text input and
// by tests) goes to the focused field; Backspace removes the last character; Enter (Return)
// ends editing, as does selecting something else. The text shows in `textComponent` (as "*"
// for passwords); `placeholder` shows while the text is empty.
//
//   onValueChanged(text)  after every change of the text
//   onEndEdit(text)       when editing ends
//
// NOT thread safe: main thread only.

#include <string>

#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class Text;

class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class ContentType { Standard = 0, Password = 7 };

    // The field that has the focus; nullptr when none.
    static InputField* focused();
    // Appends UTF-8 text to the focused field (nothing without one). Line breaks end editing.
    static void SendTextInput(const std::string& text);

    const std::string& text() const { return text_; }
    // Cut to characterLimit (when above 0, counted in characters); runs onValueChanged when it
    // changes.
    void SetText(std::string text);
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);
    ContentType contentType = ContentType::Standard;
    Text* textComponent() const;
    void SetTextComponent(Text* text);
    Graphic* placeholder() const;
    void SetPlaceholder(Graphic* placeholder);
    bool isFocused() const { return focused() == this; }

    void ActivateInputField();
    void DeactivateInputField();

    UiValueEvent<std::string>& onValueChanged() { return onValueChanged_; }
    UiValueEvent<std::string>& onEndEdit() { return onEndEdit_; }

    void OnPointerDown(PointerEventData& event) override;
    void OnPointerClick(PointerEventData& event) override {}
    void OnSelect(PointerEventData* event) override;
    void OnDeselect(PointerEventData* event) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Append(const std::string& text);
    void RemoveLast();
    void Show() const;

    std::string text_;
    int characterLimit_ = 0;
    Ref<Text> textComponent_;
    Ref<Graphic> placeholder_;
    UiValueEvent<std::string> onValueChanged_;
    UiValueEvent<std::string> onEndEdit_;
};

}  // namespace engine
