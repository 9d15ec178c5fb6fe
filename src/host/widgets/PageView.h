#pragma once
// PageView: turns the horizontal scroll view on its object into pages that snap, optionally in
// a loop.
//
// Init(loop): n = the children of the scroll content; the content becomes n times as wide as
// the view; page i sits at the normalised position i / (n - 1) (a single page at 0);
// pagePercent = 1 / (n - 1) for two pages or more, else 1. With a loop (and at least two
// pages) page 1 is shown at once and is the current page, otherwise page 0.
// A drag may not take the view more than one page from the current one. At the end of a drag
// the position is projected by (position - start) x sensitivity when that moves it less than a
// page, clamped to 0..1, and the nearest page (the lower on a tie) is the target; in loop mode
// a target of the first page jumps at once to the last page and aims at the one before it, a
// target of the last page jumps to the first and aims at page 1. pageTo(index, true) then
// moves the view there: every frame while not dragging the position goes from where it is
// towards the target by elapsed x smooting, ending once that reaches 1. pageTo with an index
// outside the pages logs "页码不存在" and changes nothing. SetPageIndex calls pageTurn when the
// page changes. Dispose drops pageTurn and the pages, stops moving and sets the page to -1.
// Drags before Init or after Dispose are left to the scroll view alone.
//
// NOT thread safe: main thread only.

#include <functional>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/ui/EventSystem.h"

namespace engine {
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace host {

class PageView : public engine::Component,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
public:
    std::function<void(int)> pageTurn;
    engine::Ref<engine::ScrollRect> rect;
    float targethorizontal = 0;
    bool isDrag = false;
    std::vector<float> posList;
    int currentPageIndex = -1;
    engine::Ref<engine::RectTransform> content;
    bool stopMove = true;
    float smooting = 2;
    float sensitivity = 2;
    float startTime = 0;
    float startDragHorizontal = 0;
    float pagePercent = 1;
    bool openLoop = false;
    // For documents without a script: Init(openLoop) on the first frame.
    bool initOnStart = false;

    void Init(bool loop);
    void Dispose();
    void pageTo(int index, bool isAction);
    void SetPageIndex(int index);
    int GetPageIndex() const { return currentPageIndex; }
    bool isInited() const { return inited_; }

    void OnBeginDrag(engine::PointerEventData& event) override;
    void OnDrag(engine::PointerEventData& event) override;
    void OnEndDrag(engine::PointerEventData& event) override;

    bool RequiresRectTransform() const override { return true; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    float Position() const;
    void SetPosition(float position);
    // The page whose position is nearest (the lower index on a tie).
    int NearestPage(float position) const;
    // Holds the view within one page of the current page.
    void HoldNearCurrentPage();
    bool active() const { return inited_ && !posList.empty() && rect.get() != nullptr; }

    bool inited_ = false;
};

}  // namespace host
