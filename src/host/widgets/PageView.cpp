/*
 * Snaps a horizontal scroll view to pages by driving its normalised position. Init measures the
 * content and fills posList, which the drag handlers and Update rely on, so they do nothing until
 * then. A drag sets isDrag, which holds Update back; its end picks a page and calls pageTo, which
 * stores the target and clears stopMove for Update to glide there. Dispose returns to the state
 * before Init.
 */
#include "host/widgets/PageView.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/ScrollRect.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"

namespace host {

void PageView::Awake() {
    if (rect.get() == nullptr) rect = GetComponent<engine::ScrollRect>();
    if (content.get() == nullptr && rect.get() != nullptr) content = rect->content();
}

void PageView::Start() {
    if (initOnStart && !inited_) Init(openLoop);
}

void PageView::Init(bool loop) {
    // Init may be called before the component has woken, so the references are filled here too;
    // ones already set are kept.
    Awake();
    engine::ScrollRect* view = rect.get();
    engine::RectTransform* pages = content.get();
    if (view == nullptr || pages == nullptr) {
        _l::e("PageView '{0}' needs a scroll view with content", name());
        return;
    }
    const int n = pages->childCount();
    const float viewWidth = view->viewport()->rect().width;
    pages->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, viewWidth * n);
    posList.clear();
    // A single page sits at 0: i / (n - 1) would divide by zero.
    for (int i = 0; i < n; ++i)
        posList.push_back(n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
    pagePercent = n >= 2 ? 1.0f / static_cast<float>(n - 1) : 1.0f;
    // A loop needs a page on either side of the shown one; a single page has none.
    openLoop = loop && n >= 2;
    inited_ = true;
    stopMove = true;
    if (n > 0) pageTo(openLoop ? 1 : 0, false);
}

void PageView::Dispose() {
    pageTurn = nullptr;
    posList.clear();
    stopMove = true;
    currentPageIndex = -1;
    inited_ = false;
}

float PageView::Position() const {
    const engine::ScrollRect* view = rect.get();
    return view != nullptr ? view->horizontalNormalizedPosition() : 0.0f;
}

void PageView::SetPosition(float position) {
    if (engine::ScrollRect* view = rect.get()) view->SetHorizontalNormalizedPosition(position);
}

int PageView::NearestPage(float position) const {
    int best = 0;
    for (int i = 1; i < static_cast<int>(posList.size()); ++i) {
        if (std::abs(posList[i] - position) < std::abs(posList[best] - position)) best = i;
    }
    return best;
}

void PageView::pageTo(int index, bool isAction) {
    if (index < 0 || index >= static_cast<int>(posList.size())) {
        _l::w("页码不存在");
        return;
    }
    if (isAction) {
        // The callback in SetPageIndex comes last, so a pageTo made from inside it overrides this
        // glide and is not overwritten.
        targethorizontal = posList[index];
        startTime = 0;
        stopMove = false;
        SetPageIndex(index);
    } else {
        // A jump sets the page without calling pageTurn, so the opening page and the loop's hidden
        // jumps go unreported.
        stopMove = true;
        targethorizontal = posList[index];
        SetPosition(posList[index]);
        currentPageIndex = index;
    }
}

void PageView::SetPageIndex(int index) {
    if (index == currentPageIndex) return;
    currentPageIndex = index;
    CallSafely("PageView.pageTurn", pageTurn, index);
}

void PageView::OnBeginDrag(engine::PointerEventData&) {
    if (!active()) return;
    isDrag = true;
    startDragHorizontal = Position();
}

void PageView::HoldNearCurrentPage() {
    // Needs at least one page, as std::clamp with an upper bound of -1 is undefined; active() in
    // OnDrag ensures it. With five pages and page 2 current, the view is held within 0.25 to 0.75.
    const int last = static_cast<int>(posList.size()) - 1;
    const int current = std::clamp(currentPageIndex, 0, last);
    const float next = posList[std::min(current + 1, last)];
    const float previous = posList[std::max(current - 1, 0)];
    const float position = Position();
    if (position > next) {
        SetPosition(next);
    } else if (position < previous) {
        SetPosition(previous);
    }
}

void PageView::OnDrag(engine::PointerEventData&) {
    if (!active() || !gameObject()->activeInHierarchy()) return;
    HoldNearCurrentPage();
}

void PageView::OnEndDrag(engine::PointerEventData&) {
    if (!active()) return;
    isDrag = false;
    const float position = Position();
    // With five pages (pagePercent 0.25) and sensitivity 2, a drag from 0.25 to 0.3 projects to
    // 0.4 and picks page 2, though page 1 is nearer to the release point. A drag to 0.45 would add
    // 0.4, over a page, so the plain position is used.
    float projected = position + (position - startDragHorizontal) * sensitivity;
    if (std::abs(projected - position) >= pagePercent) projected = position;
    projected = std::clamp(projected, 0.0f, 1.0f);
    int target = NearestPage(projected);
    const int last = static_cast<int>(posList.size()) - 1;
    if (openLoop) {
        if (target == 0) {
            // With five pages, page 0 jumps to page 4 and then glides to page 3. The jump also
            // changes currentPageIndex, so with three pages, going from page 1 by way of page 0
            // back to page 1 still calls pageTurn.
            pageTo(last, false);
            target = last - 1;
        } else if (target == last) {
            pageTo(0, false);
            target = 1;
        }
    }
    // The snap replaces the scroll view's own glide after the drag.
    if (engine::ScrollRect* view = rect.get()) view->StopMovement();
    pageTo(target, true);
}

void PageView::Update() {
    if (stopMove || isDrag || !active()) return;
    startTime += engine::Time::deltaTime();
    // The fraction applies to the distance still left, not to the whole way, so no start position
    // is kept. At the default smooting of 2 it reaches 1 after half a second, and that last step
    // lands on the target.
    const float t = std::min(startTime * smooting, 1.0f);
    const float position = Position();
    SetPosition(position + (targethorizontal - position) * t);
    if (startTime * smooting >= 1) stopMove = true;
}

}  // namespace host
