#pragma once
// TextUnderLine: draws a line under (or through, or over) each line of the text on the same
// object, and can make the text a link. Every frame, once the text has a laid-out line, the
// lines are created; they are created again whenever the number of laid-out characters
// changes (a counter, a text set by a script). Creating them destroys every child of the
// object first. Each line is a child "underline<i>" with an image of a texture of the line's
// size in the text's colour; all lines are as wide as font size x (characters - 1) of the whole
// text, so an empty text gets no line (a texture of no width cannot exist).
//
// With SupportClick, touching the text multiplies every line's alpha by 0.7 while the touch is
// down, and a click runs ClickEvent.
//
// NOT thread safe: main thread only.

#include <functional>
#include <vector>

#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace host {

enum class LinePosition { Top = 0, Middle = 1, Under = 2 };

// One line to draw.
struct UnderlineProperty {
    engine::Color _color;
    engine::Vector3 _position;
    float _width = 0;
    float _height = 0;
    engine::Vector2 _privot;
};

class TextUnderLine : public engine::Component,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler {
public:
    bool SupportClick = false;
    LinePosition PositionEnum = LinePosition::Under;
    float LineHeight = 1;

    const std::function<void()>& ClickEvent() const { return _clickEvent; }
    void SetClickEvent(std::function<void()> action) { _clickEvent = std::move(action); }

    // The lines for the text's current layout (one per laid-out line).
    std::vector<UnderlineProperty> LineProperties();
    const std::vector<engine::Ref<engine::Image>>& lines() const { return _lines; }

    void OnPointerDown(engine::PointerEventData& event) override;
    void OnPointerUp(engine::PointerEventData& event) override;
    void OnPointerClick(engine::PointerEventData& event) override;

    bool RequiresRectTransform() const override { return true; }

    engine::Ref<engine::Text> _text;
    int _curCharacterCount = 0;
    std::vector<engine::Ref<engine::Image>> _lines;
    bool _isInitUnderline = false;
    std::function<void()> _clickEvent;

    TextUnderLine() = default;
    // A copy (Instantiate) keeps the settings and makes its own lines.
    TextUnderLine(const TextUnderLine& other)
        : engine::Component(other),
          SupportClick(other.SupportClick),
          PositionEnum(other.PositionEnum),
          LineHeight(other.LineHeight),
          _clickEvent(other._clickEvent) {}

protected:
    void Awake() override;
    void Update() override;

private:
    void CreateLines();
    void ScaleAlpha(float factor);
};

}  // namespace host
