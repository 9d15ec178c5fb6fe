#pragma once
// Graphic: the base of drawn interface components (Text, Image): a colour and whether it
// receives touches.

#include "engine/base/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Graphic : public Component {
public:
    Color color() const { return color_; }
    void SetColor(Color color) { color_ = color; }
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool target) { raycastTarget_ = target; }
    bool RequiresRectTransform() const override { return true; }

private:
    Color color_ = Color::White();
    bool raycastTarget_ = true;
};

}  // namespace engine
