/*
 * Computes the sizes and places of UI rectangles from what their elements ask for and what their
 * groups and fitters allow. Changes only queue a root in PendingRoots; PerformPending later drops
 * duplicates and nested roots and calls Rebuild on the rest, while ForceRebuildLayoutImmediate
 * skips the queue. Rebuild runs four passes in a fixed order: horizontal inputs, horizontal
 * placement, vertical inputs, vertical placement. Groups collect their children in the first pass
 * and reuse that list and the stored totals in the later ones, so the passes can't be reordered or
 * run alone.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"

namespace engine {
namespace {

// Roots waiting for PerformPending, held as references because an object may be gone by the time
// its turn comes. The same root may be queued many times; duplicates are removed when the queue is
// worked off.
std::vector<Ref<Component>>& PendingRoots() {
    static std::vector<Ref<Component>> roots;
    return roots;
}

// Groups that PerformPending polls for changes. These are raw pointers, so the pairing of OnEnable
// and OnDisable in LayoutGroup is what keeps the list valid.
std::vector<LayoutGroup*>& EnabledGroups() {
    static std::vector<LayoutGroup*> groups;
    return groups;
}

int g_rebuilds = 0;

// Selects one of six getters: `which` is 0 for minimum, 1 for preferred and anything else for
// flexible; axis 0 is the width and axis 1 the height.
float Get(const ILayoutElement& e, int axis, int which) {
    switch (which) {
        case 0:
            return axis == 0 ? e.minWidth() : e.minHeight();
        case 1:
            return axis == 0 ? e.preferredWidth() : e.preferredHeight();
        default:
            return axis == 0 ? e.flexibleWidth() : e.flexibleHeight();
    }
}

// The value of the highest priority among the object's layout elements (see Layout.h).
float LayoutProperty(const RectTransform& rect, int axis, int which, float fallback) {
    float value = fallback;
    int best = -1000000;
    for (Component* component : rect.gameObject()->GetComponents()) {
        const auto* element = dynamic_cast<const ILayoutElement*>(component);
        if (element == nullptr || !component->isActiveAndEnabled()) continue;
        const int priority = element->layoutPriority();
        if (priority < best) continue;
        const float v = Get(*element, axis, which);
        // A negative value means the element has no say in this property. It is skipped before
        // `best` is raised, so a high-priority element that sets only its minimum doesn't hide the
        // preferred size of a lower one.
        if (v < 0) continue;
        if (priority > best) {
            value = v;
            best = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}

// A disabled LayoutElement has no effect here, so its object takes part in the layout again.
bool IgnoresLayout(const GameObject* object) {
    const auto* element = object->GetComponent<LayoutElement>();
    return element != nullptr && element->isActiveAndEnabled() && element->ignoreLayout();
}

bool IsController(const GameObject* object) {
    for (Component* component : object->GetComponents()) {
        if (component->isActiveAndEnabled() && dynamic_cast<ILayoutController*>(component))
            return true;
    }
    return false;
}

bool IsGroup(const GameObject* object) {
    const auto* group = object->GetComponent<LayoutGroup>();
    return group != nullptr && group->isActiveAndEnabled();
}

// The top-most object at or above `rect` that a layout group or fitter lays out.
Transform* FindRoot(Transform* start) {
    // Climbs for as long as the parent is an enabled group, because a child's size can change the
    // size of each group around it. For a text in a row in a column in a plain panel the root is
    // the column. An object with no group above it is its own root.
    Transform* root = start;
    if (!IsController(start->gameObject()) && start->parent() != nullptr &&
        IsGroup(start->parent()->gameObject())) {
        root = start->parent();
    }
    for (Transform* at = root->parent(); at != nullptr && IsGroup(at->gameObject());
         at = at->parent())
        root = at;
    return root;
}

// Children come before their parent, since a group adds up the sizes its children report and needs
// them already computed. An inactive object ends the walk for its whole subtree.
template <typename F>
void ForEachElementBottomUp(Transform* at, F call) {
    if (!at->gameObject()->activeInHierarchy()) return;
    for (int i = 0; i < at->childCount(); ++i)
        ForEachElementBottomUp(at->GetChild(i), call);
    for (Component* component : at->gameObject()->GetComponents()) {
        if (auto* element = dynamic_cast<ILayoutElement*>(component);
            element != nullptr && component->isActiveAndEnabled())
            call(*element);
    }
}

// Fitters first on each object, then the groups; parents before children.
template <typename F>
void ForEachControllerTopDown(Transform* at, F call) {
    if (!at->gameObject()->activeInHierarchy()) return;
    const auto components = at->gameObject()->GetComponents();
    for (int pass = 0; pass < 2; ++pass) {
        for (Component* component : components) {
            auto* controller = dynamic_cast<ILayoutController*>(component);
            if (controller == nullptr || !component->isActiveAndEnabled()) continue;
            // The first pass takes the fitters and the second the rest, so a group on the same
            // object places its children inside the size the fitter has just set.
            const bool fitter = dynamic_cast<ContentSizeFitter*>(component) != nullptr;
            if (fitter == (pass == 0)) call(*controller);
        }
    }
    // Children follow their parent because the parent may set their size, which they need before
    // placing their own children.
    for (int i = 0; i < at->childCount(); ++i)
        ForEachControllerTopDown(at->GetChild(i), call);
}

// The horizontal axis is finished before the vertical one starts, because heights can depend on
// widths: a grid without a constraint needs its final width to know how many rows it has.
void Rebuild(Transform* root) {
    ++g_rebuilds;
    ForEachElementBottomUp(root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    ForEachControllerTopDown(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    ForEachElementBottomUp(root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    ForEachControllerTopDown(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
    return LayoutProperty(rect, axis, 0, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
    // The preferred size is never below the minimum: a minimum of 50 with a preferred 30 gives 50.
    return std::max(GetMinSize(rect, axis), LayoutProperty(rect, axis, 1, 0));
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
    return LayoutProperty(rect, axis, 2, 0);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (rect == nullptr || !rect->alive()) return;
    // The root is found at the time of marking. If the hierarchy changes before PerformPending,
    // the queued root is still the one found here.
    PendingRoots().push_back(Ref<Component>(FindRoot(rect)));
}

// Rebuilds at once and leaves the queue as it is, so a root that was also marked is rebuilt again
// by PerformPending.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect == nullptr || !rect->alive()) return;
    Rebuild(FindRoot(rect));
}

void LayoutRebuilder::PerformPending() {
    // Adding, removing, reordering or toggling a child, or resizing the group, is found by
    // comparing with the remembered inputs rather than by a mark. This must come before the queue
    // is taken, so that these groups are rebuilt in the same call.
    for (LayoutGroup* group : EnabledGroups()) {
        if (group->isActiveAndEnabled() && group->InputsChanged())
            MarkLayoutForRebuild(static_cast<RectTransform*>(group->transform()));
    }
    std::vector<Ref<Component>> pending;
    // Taking the whole queue leaves an empty one behind, so marks made during the rebuilds below
    // wait for the next call and don't disturb this loop.
    pending.swap(PendingRoots());
    // A root below another pending root is rebuilt with it: found by walking up from each root
    // through the set of pending ones (many texts changing in one frame stay cheap).
    std::set<const Transform*> roots;
    for (const Ref<Component>& entry : pending) {
        const Component* root = entry.get();
        if (root != nullptr && root->gameObject()->activeInHierarchy())
            roots.insert(root->transform());
    }
    std::set<std::uint64_t> done;
    for (const Ref<Component>& entry : pending) {
        Component* root = entry.get();
        if (root == nullptr || !root->gameObject()->activeInHierarchy()) continue;
        // The insert fails for an ID that is already present, so a root queued several times is
        // rebuilt once, in the place of its first entry.
        if (!done.insert(root->GetInstanceID()).second) continue;
        bool covered = false;
        // The walk goes all the way up and not just to the parent, since the pending ancestor may
        // be several levels higher. Its rebuild reaches this root through the recursive passes.
        for (const Transform* at = root->transform()->parent(); at != nullptr && !covered;
             at = at->parent())
            covered = roots.count(at) != 0;
        if (!covered) Rebuild(static_cast<Transform*>(root));
    }
}

int LayoutRebuilder::rebuildCount() {
    return g_rebuilds;
}

// --- LayoutElement ---

void LayoutElement::Set(float& field, float value) {
    // A refused value leaves the field as it was and causes no rebuild.
    if (!AcceptFinite(value, "LayoutElement", name())) return;
    field = value;
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void LayoutElement::SetIgnoreLayout(bool value) {
    ignoreLayout_ = value;
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void LayoutElement::SetLayoutPriority(int priority) {
    priority_ = priority;
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void LayoutElement::OnEnable() {
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

// A disabled element no longer counts in LayoutProperty, so the sizes around it have to be worked
// out again.
void LayoutElement::OnDisable() {
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

// --- LayoutGroup ---

void LayoutGroup::SetDirty() {
    LayoutRebuilder::MarkLayoutForRebuild(&rect());
}

void LayoutGroup::OnEnable() {
    EnabledGroups().push_back(this);
    SetDirty();
}

void LayoutGroup::OnDisable() {
    // Must match the push in OnEnable; a pointer left in the list would be used by the next
    // PerformPending.
    std::erase(EnabledGroups(), this);
    SetDirty();
}

void LayoutGroup::SetPadding(RectOffset padding) {
    padding_ = padding;
    SetDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor alignment) {
    childAlignment_ = alignment;
    SetDirty();
}

// Collects the children for all four passes; derived groups call it before computing their own
// totals. Children that aren't rectangles, are inactive or ignore the layout are left out, and so
// take up neither space nor spacing.
void LayoutGroup::CalculateLayoutInputHorizontal() {
    children_.clear();
    const Transform& self = rect();
    for (int i = 0; i < self.childCount(); ++i) {
        Transform* child = self.GetChild(i);
        if (!child->isRect() || !child->gameObject()->activeInHierarchy()) continue;
        if (IgnoresLayout(child->gameObject())) continue;
        children_.push_back(static_cast<RectTransform*>(child));
    }
    RememberInputs();
}

// Records what InputsChanged compares. It runs when the children are collected and again after
// vertical placement, so a size the group received during the rebuild doesn't count as a change in
// the next poll.
void LayoutGroup::RememberInputs() {
    seenChildren_.clear();
    const Transform& self = rect();
    for (int i = 0; i < self.childCount(); ++i) {
        const GameObject* child = self.GetChild(i)->gameObject();
        // Ignored children are recorded too, unlike in children_. InputsChanged filters by the
        // same test, and the two must stay alike or the group would be rebuilt on each poll.
        if (child->activeSelf()) seenChildren_.push_back(child);
    }
    const Rect r = rect().rect();
    seenSize_ = {r.width, r.height};
}

bool LayoutGroup::InputsChanged() const {
    const Transform& self = rect();
    const Rect r = rect().rect();
    if (r.width != seenSize_.x || r.height != seenSize_.y) return true;
    std::size_t seen = 0;
    for (int i = 0; i < self.childCount(); ++i) {
        const GameObject* child = self.GetChild(i)->gameObject();
        if (!child->activeSelf()) continue;
        // Compares in order, so swapping two children counts as a change even though the set is
        // the same.
        if (seen >= seenChildren_.size() || seenChildren_[seen] != child) return true;
        ++seen;
    }
    // Catches children removed or switched off at the end of the list, which the loop can't
    // notice.
    return seen != seenChildren_.size();
}

// The alignment values run row by row, three to a row, so the remainder gives the column and the
// quotient the row. Value 5 gives 1 across (right) and 0.5 down (middle).
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    const int a = static_cast<int>(childAlignment_);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// Shares out the free space by the alignment. With width 200, left padding 10, total padding 20
// and content 100, the surplus is 80; centred content starts at 10 + 40 = 50. Content that is too
// large gives a negative surplus, so centred content sticks out on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required =
        requiredSpaceWithoutPadding + (axis == 0 ? padding_.horizontal() : padding_.vertical());
    const Rect r = rect().rect();
    const float available = axis == 0 ? r.width : r.height;
    const float surplus = available - required;
    return (axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
    totalMin_[axis] = min;
    totalPreferred_[axis] = preferred;
    totalFlexible_[axis] = flexible;
}

// Places the child `position` from the parent's left (axis 0) or top (axis 1) edge.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position) {
    // Keeps the child's current size and only moves it; used where the group doesn't control
    // sizes.
    SetChildAlongAxis(child, axis, position, axis == 0 ? child.sizeDelta().x : child.sizeDelta().y);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position, float size) {
    Vector2 anchorMin = child.anchorMin(), anchorMax = child.anchorMax();
    Vector2 sizeDelta = child.sizeDelta(), anchored = child.anchoredPosition();
    const Vector2 pivot = child.pivot();
    if (axis == 0) {
        // With both anchors on one edge, the size delta is the size itself and doesn't depend on
        // the parent's width.
        anchorMin.x = anchorMax.x = 0;
        sizeDelta.x = size;
        // The anchored position refers to the pivot, not the edge: position 10, size 100 and pivot
        // 0.5 give 60.
        anchored.x = position + size * pivot.x;
    } else {
        anchorMin.y = anchorMax.y = 1;
        sizeDelta.y = size;
        // Positions count downwards from the top while y grows upwards, hence the signs: position
        // 10, size 100 and pivot 0.5 give -60.
        anchored.y = -position - size * (1 - pivot.y);
    }
    child.SetAnchorMin(anchorMin);
    child.SetAnchorMax(anchorMax);
    child.SetSizeDelta(sizeDelta);
    child.SetAnchoredPosition(anchored);
}

// --- horizontal and vertical ---

void HorizontalOrVerticalLayoutGroup::SetSpacing(float spacing) {
    if (!AcceptFinite(spacing, "SetSpacing", name())) return;
    spacing_ = spacing;
    SetDirty();
}

void HorizontalOrVerticalLayoutGroup::SetChildControl(bool width, bool height) {
    childControlWidth = width;
    childControlHeight = height;
    SetDirty();
}

void HorizontalOrVerticalLayoutGroup::SetChildForceExpand(bool width, bool height) {
    childForceExpandWidth = width;
    childForceExpandHeight = height;
    SetDirty();
}

// Yields the three sizes of one child. Both the totals and the placement call it with the same
// flags, so the two agree on how much room a child needs.
void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, int axis,
                                                    bool controlSize, bool forceExpand, float& min,
                                                    float& preferred, float& flexible) const {
    // A child whose size isn't controlled counts with its current size as both minimum and
    // preferred, so it is neither squeezed nor asked for its layout elements.
    if (!controlSize) {
        min = axis == 0 ? child.sizeDelta().x : child.sizeDelta().y;
        preferred = min;
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Force expand gives the child at least one share of the free space; a larger flexible value
    // of its own is kept.
    if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float combinedPadding = axis == 0 ? padding_.horizontal() : padding_.vertical();
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True when the axis runs across the direction of the group: the width of a vertical group or
    // the height of a horizontal one. Across, the largest child decides; along, the children add
    // up.
    const bool alongOtherAxis = isVertical != (axis == 1);
    for (const RectTransform* child : children_) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + spacing_;
            totalPreferred += preferred + spacing_;
            totalFlexible += flexible;
        }
    }
    // The loop adds a spacing after each child, one too many. Three children of 50 with spacing 10
    // and padding 20 give 20 + 180 - 10 = 190. An empty group has none to take back.
    if (!alongOtherAxis && !children_.empty()) {
        totalMin -= spacing_;
        totalPreferred -= spacing_;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const Rect r = rect().rect();
    const float size = axis == 0 ? r.width : r.height;
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float alignment = GetAlignmentOnAxis(axis);
    const bool alongOtherAxis = isVertical != (axis == 1);
    const float combinedPadding = axis == 0 ? padding_.horizontal() : padding_.vertical();
    if (alongOtherAxis) {
        const float inner = size - combinedPadding;
        for (RectTransform* child : children_) {
            float min, preferred, flexible;
            GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
            // The child fills the inner space within its limits. With an inner space of 100, a
            // minimum of 20 and a preferred 60 it gets 60, but with a flexible size above 0 it
            // gets the full 100.
            const float required = std::clamp(inner, min, flexible > 0 ? size : preferred);
            const float start = GetStartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                const float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
                // The child keeps its own size and is aligned inside the slot computed for it.
                SetChildAlongAxis(*child, axis, start + (required - own) * alignment);
            }
        }
        return;
    }
    float position = axis == 0 ? padding_.left : padding_.top;
    float flexibleMultiplier = 0;
    const float totalMin = axis == 0 ? minWidth() : minHeight();
    const float totalPreferred = axis == 0 ? preferredWidth() : preferredHeight();
    const float totalFlexible = axis == 0 ? flexibleWidth() : flexibleHeight();
    const float surplus = size - totalPreferred;
    if (surplus > 0) {
        if (totalFlexible == 0) {
            // Nobody takes the surplus, so the children are aligned as one block. The padding is
            // subtracted because GetStartOffset adds it again.
            position = GetStartOffset(axis, totalPreferred - combinedPadding);
        } else {
            // The space for each unit of flexible size: a surplus of 90 over children with 1 and 2
            // gives 30 a unit, so they grow by 30 and 60.
            flexibleMultiplier = surplus / totalFlexible;
        }
    }
    // How far the children get from minimum to preferred: totals of 100 and 200 in a size of 150
    // give 0.5, so each child stops halfway. Below the total minimum it stays 0 and the children
    // run past the edge. The test avoids dividing by zero when the totals are equal.
    float lerp = 0;
    if (totalMin != totalPreferred)
        lerp = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
    for (RectTransform* child : children_) {
        float min, preferred, flexible;
        GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
        float childSize = min + (preferred - min) * lerp + flexible * flexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(*child, axis, position, childSize);
        } else {
            const float own = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
            SetChildAlongAxis(*child, axis, position + (childSize - own) * alignment);
        }
        // Advances by the computed slot even if the child kept a different size of its own.
        position += childSize + spacing_;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // The base call must come first, as it refills the children_ list that CalcAlongAxis adds up.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, false);
}
void HorizontalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, false);
}
void HorizontalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, false);
    // Vertical placement is the last pass, so the size remembered here is the one the group ends
    // up with.
    RememberInputs();
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, true);
}
void VerticalLayoutGroup::SetLayoutHorizontal() {
    SetChildrenAlongAxis(0, true);
}
void VerticalLayoutGroup::SetLayoutVertical() {
    SetChildrenAlongAxis(1, true);
    RememberInputs();
}

// --- grid ---

void GridLayoutGroup::SetCellSize(Vector2 size) {
    if (!AcceptFinite(size, "GridLayoutGroup::SetCellSize", name())) return;
    cellSize_ = size;
    SetDirty();
}

void GridLayoutGroup::SetSpacing(Vector2 spacing) {
    if (!AcceptFinite(spacing, "GridLayoutGroup::SetSpacing", name())) return;
    spacing_ = spacing;
    SetDirty();
}

void GridLayoutGroup::SetConstraintCount(int count) {
    // At least 1, because the count is used as a divisor when columns and rows are computed.
    constraintCount_ = std::max(count, 1);
    SetDirty();
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int count = static_cast<int>(children_.size());
    int minColumns = 1, preferredColumns = 1;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = constraintCount_;
    } else if (constraint == Constraint::FixedRowCount) {
        // Division rounded up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
        minColumns = preferredColumns = (count + constraintCount_ - 1) / constraintCount_;
    } else {
        // Prefers a roughly square grid: 10 children give 4 columns. The minimum stays at one
        // column.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    const float pad = static_cast<float>(padding_.horizontal());
    // Each column brings one spacing and the last is taken back: 3 columns of 100 with spacing 10
    // and padding 20 give 20 + 330 - 10 = 340. The flexible size of -1 means the grid states none.
    SetLayoutInputForAxis(pad + (cellSize_.x + spacing_.x) * minColumns - spacing_.x,
                          pad + (cellSize_.x + spacing_.x) * preferredColumns - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(children_.size());
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = (count + constraintCount_ - 1) / constraintCount_;
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = constraintCount_;
    } else {
        // The horizontal placement has already run, so this is the width of the current rebuild.
        const float width = rect().rect().width;
        const int perRow = std::max(
            1, static_cast<int>(std::floor((width - padding_.horizontal() + spacing_.x + 0.001f) /
                                           (cellSize_.x + spacing_.x))));
        minRows = (count + perRow - 1) / perRow;
    }
    const float size = padding_.vertical() + (cellSize_.y + spacing_.y) * minRows - spacing_.y;
    SetLayoutInputForAxis(size, size, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() {
    SetCellsAlongAxis(0);
}

void GridLayoutGroup::SetLayoutVertical() {
    SetCellsAlongAxis(1);
    RememberInputs();
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const int count = static_cast<int>(children_.size());
    if (axis == 0) {
        // The columns can depend on the number of rows, and so on the height, which isn't final in
        // this pass. The vertical pass sets both coordinates.
        for (RectTransform* child : children_)
            SetChildAlongAxis(*child, 0, 0, cellSize_.x);  // sizes now, places with the rows
        return;
    }
    const Rect r = rect().rect();
    int cellsX = 1, cellsY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellsX = constraintCount_;
        cellsY = count > 0 ? (count + cellsX - 1) / cellsX : 1;
    } else if (constraint == Constraint::FixedRowCount) {
        cellsY = constraintCount_;
        cellsX = count > 0 ? (count + cellsY - 1) / cellsY : 1;
    } else {
        auto fit = [](float space, float cell, float gap) {
            return cell + gap <= 0 ? 1
                                   : std::max(1, static_cast<int>(std::floor(
                                                     (space + gap + 0.001f) / (cell + gap))));
        };
        cellsX = fit(r.width - padding_.horizontal(), cellSize_.x, spacing_.x);
        cellsY = fit(r.height - padding_.vertical(), cellSize_.y, spacing_.y);
    }
    // The corner value holds two choices: 1 and 3 start at the right, 2 and 3 at the bottom.
    const int cornerX = static_cast<int>(startCorner) % 2;
    const int cornerY = static_cast<int>(startCorner) / 2;
    int perMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        perMainAxis = cellsX;
        // Counts the cells in use rather than those that fit, so the alignment works on the
        // visible block: 3 children where 5 columns fit give 3.
        actualX = std::clamp(cellsX, 1, std::max(count, 1));
        actualY = std::clamp(cellsY, 1, std::max((count + perMainAxis - 1) / perMainAxis, 1));
    } else {
        perMainAxis = cellsY;
        actualY = std::clamp(cellsY, 1, std::max(count, 1));
        actualX = std::clamp(cellsX, 1, std::max((count + perMainAxis - 1) / perMainAxis, 1));
    }
    // The size of the used block without padding, which GetStartOffset adds itself.
    const float requiredX = actualX * cellSize_.x + (actualX - 1) * spacing_.x;
    const float requiredY = actualY * cellSize_.y + (actualY - 1) * spacing_.y;
    const float startX = GetStartOffset(0, requiredX);
    const float startY = GetStartOffset(1, requiredY);
    for (int i = 0; i < count; ++i) {
        int x, y;
        if (startAxis == Axis::Horizontal) {
            // With 4 cells to a line, child 6 lands in column 2 of row 1; when the columns are
            // filled first it lands in row 2 of column 1.
            x = i % perMainAxis;
            y = i / perMainAxis;
        } else {
            x = i / perMainAxis;
            y = i % perMainAxis;
        }
        // Mirrors the index within the used columns: with 3 in use, column 0 becomes 2. The rows
        // are mirrored the same way.
        if (cornerX == 1) x = actualX - 1 - x;
        if (cornerY == 1) y = actualY - 1 - y;
        RectTransform& child = *children_[static_cast<std::size_t>(i)];
        SetChildAlongAxis(child, 0, startX + (cellSize_.x + spacing_.x) * x, cellSize_.x);
        SetChildAlongAxis(child, 1, startY + (cellSize_.y + spacing_.y) * y, cellSize_.y);
    }
}

// --- fitter ---

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
    horizontal_ = mode;
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
    vertical_ = mode;
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void ContentSizeFitter::OnEnable() {
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

void ContentSizeFitter::OnDisable() {
    LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(transform()));
}

// Sizes the object to what its own elements ask for on this axis. It relies on the input pass for
// the axis having run, since a group on the same object only then has current totals.
void ContentSizeFitter::Fit(int axis) {
    const FitMode mode = axis == 0 ? horizontal_ : vertical_;
    // Leaves the size on this axis to whatever else sets it.
    if (mode == FitMode::Unconstrained) return;
    auto& rect = *static_cast<RectTransform*>(transform());
    const float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis)
                                                : LayoutUtility::GetPreferredSize(rect, axis);
    rect.SetSizeWithCurrentAnchors(
        axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

}  // namespace engine
