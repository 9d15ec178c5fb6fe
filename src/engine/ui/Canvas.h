#pragma once
// Canvas: the root of an interface tree. Its object has a RectTransform; the renderer (later)
// draws the interface objects below it in hierarchy order, canvases by sortingOrder.

#include "engine/scene/Component.h"

namespace engine {

class Canvas : public Component {
public:
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    bool RequiresRectTransform() const override { return true; }

private:
    int sortingOrder_ = 0;
};

}  // namespace engine
