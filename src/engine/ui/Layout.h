#pragma once
// Layout: groups that place their children, elements that state their sizes, and a fitter.
//
// Every layout element answers, per axis, a minimum, a preferred and a flexible size, and a
// priority. For an object, LayoutUtility takes, among its enabled ILayoutElement components,
// the values of the highest priority (the largest value among equal priorities); values below
// 0 count as unset; the preferred size is never below the minimum. A graphic that knows its own
// size (an image's sprite, a text's extent) implements ILayoutElement with priority 0;
// LayoutElement (priority 1) overrides it.
//
// Groups (HorizontalLayoutGroup, VerticalLayoutGroup, GridLayoutGroup) place their active
// children that do not ignore layout: padding, spacing, child alignment, and for the
// horizontal and vertical ones whether they control the children's sizes and whether children
// expand into spare space. A ContentSizeFitter sizes its own rectangle to its minimum or
// preferred size (e.g. a scroll view's content with a vertical group).
//
// When: layout runs in UiLoop::BeforeDraw, at most once per frame, for the layout roots
// marked for rebuild (LayoutRebuilder::MarkLayoutForRebuild; the toolkit's setters, enabling
// and disabling layout components, and a change in a group's number of active children or
// its own size do it). A root is the top-most layout group or fitter above the marked object.
// A rebuild computes the horizontal inputs bottom-up, sets horizontal sizes top-down, then the
// same for the vertical axis. ForceRebuildLayoutImmediate runs one root at once.
//
// NOT thread safe: main thread only.

#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/TextGenerator.h"

namespace engine {

class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float minWidth() const { return -1; }
    virtual float preferredWidth() const { return -1; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return -1; }
    virtual float preferredHeight() const { return -1; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};

class LayoutUtility {
public:
    // axis 0: width, 1: height.
    static float GetMinSize(const RectTransform& rect, int axis);
    static float GetPreferredSize(const RectTransform& rect, int axis);
    static float GetFlexibleSize(const RectTransform& rect, int axis);
};

class LayoutRebuilder {
public:
    // Marks the layout root above (or at) the object for the next layout pass.
    static void MarkLayoutForRebuild(RectTransform* rect);
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // The layout pass of a frame (UiLoop::BeforeDraw calls it).
    static void PerformPending();
    // Roots rebuilt since the start (for the benchmarks and tests).
    static int rebuildCount();
};

// Overrides the sizes an object reports, or takes it out of its parent's layout.
class LayoutElement : public Component, public ILayoutElement {
public:
    bool ignoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool value);
    float minWidth() const override { return min_.x; }
    float preferredWidth() const override { return preferred_.x; }
    float flexibleWidth() const override { return flexible_.x; }
    float minHeight() const override { return min_.y; }
    float preferredHeight() const override { return preferred_.y; }
    float flexibleHeight() const override { return flexible_.y; }
    int layoutPriority() const override { return priority_; }
    // -1 leaves a value unset. NaN or infinite values are refused with a warning.
    void SetMinWidth(float v) { Set(min_.x, v); }
    void SetMinHeight(float v) { Set(min_.y, v); }
    void SetPreferredWidth(float v) { Set(preferred_.x, v); }
    void SetPreferredHeight(float v) { Set(preferred_.y, v); }
    void SetFlexibleWidth(float v) { Set(flexible_.x, v); }
    void SetFlexibleHeight(float v) { Set(flexible_.y, v); }
    void SetLayoutPriority(int priority);
    bool RequiresRectTransform() const override { return true; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(float& field, float value);
    bool ignoreLayout_ = false;
    Vector2 min_{-1, -1}, preferred_{-1, -1}, flexible_{-1, -1};
    int priority_ = 1;
};

// The common part of the groups: padding, alignment, the children it places and the sizes it
// computes from them.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
public:
    RectOffset padding() const { return padding_; }
    void SetPadding(RectOffset padding);
    TextAnchor childAlignment() const { return childAlignment_; }
    void SetChildAlignment(TextAnchor alignment);

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }
    bool RequiresRectTransform() const override { return true; }

    // The children it places, in order (valid after CalculateLayoutInputHorizontal).
    const std::vector<RectTransform*>& rectChildren() const { return children_; }
    // Whether its inputs changed since the last layout (children, their active flags, its
    // size); the layout pass marks it for rebuild then.
    bool InputsChanged() const;

protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;
    void OnEnable() override;
    void OnDisable() override;
    void SetDirty();

    RectTransform& rect() const { return *static_cast<RectTransform*>(transform()); }
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
    static void SetChildAlongAxis(RectTransform& child, int axis, float position);
    static void SetChildAlongAxis(RectTransform& child, int axis, float position, float size);
    void RememberInputs();

    RectOffset padding_;
    TextAnchor childAlignment_ = TextAnchor::UpperLeft;
    std::vector<RectTransform*> children_;

private:
    float totalMin_[2]{0, 0}, totalPreferred_[2]{0, 0}, totalFlexible_[2]{0, 0};
    std::vector<const GameObject*> seenChildren_;
    Vector2 seenSize_{-1, -1};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing() const { return spacing_; }
    void SetSpacing(float spacing);
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    void SetChildControl(bool width, bool height);
    void SetChildForceExpand(bool width, bool height);

protected:
    HorizontalOrVerticalLayoutGroup() = default;
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(const RectTransform& child, int axis, bool controlSize, bool forceExpand,
                       float& min, float& preferred, float& flexible) const;
    float spacing_ = 0;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

    Vector2 cellSize() const { return cellSize_; }
    void SetCellSize(Vector2 size);
    Vector2 spacing() const { return spacing_; }
    void SetSpacing(Vector2 spacing);
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount() const { return constraintCount_; }
    // At least 1.
    void SetConstraintCount(int count);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

private:
    void SetCellsAlongAxis(int axis);
    Vector2 cellSize_{100, 100};
    Vector2 spacing_{0, 0};
    int constraintCount_ = 2;
};

// Sizes its own rectangle to its content's minimum or preferred size.
class ContentSizeFitter : public Component, public ILayoutController {
public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    FitMode horizontalFit() const { return horizontal_; }
    void SetHorizontalFit(FitMode mode);
    FitMode verticalFit() const { return vertical_; }
    void SetVerticalFit(FitMode mode);

    void SetLayoutHorizontal() override { Fit(0); }
    void SetLayoutVertical() override { Fit(1); }
    bool RequiresRectTransform() const override { return true; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Fit(int axis);
    FitMode horizontal_ = FitMode::Unconstrained;
    FitMode vertical_ = FitMode::Unconstrained;
};

}  // namespace engine
