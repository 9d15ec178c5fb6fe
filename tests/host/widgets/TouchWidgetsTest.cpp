// Touch, drag and paging: the listener's pass-through, the rocker, the drag relay, the
// drop-down's blocker and the paging view, driven through the event system or by its drag
// handlers on the virtual clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TouchFixture.h"
#include "engine/base/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "host/widgets/PageView.h"
#include "host/widgets/TouchEventListener.h"
#include "host/widgets/UIDrag.h"
#include "host/widgets/UIDropDown.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::Vector2;
using host::PageView;
using host::TouchEventListener;

// Screen (200, 200) is the canvas centre, so a touch there hits all elements placed at {0, 0}.
// Later siblings are drawn above earlier ones, which makes the order of the Make calls the
// stacking order of a test.
class TouchWidgets : public TouchFixture {
protected:
    // A button counting its clicks.
    engine::Button* MakeButton(const std::string& name, GameObject* parent, int& clicks) {
        auto* button = MakeImage(name, parent, {0, 0}, {200, 200})->AddComponent<engine::Button>();
        // The counter is captured by reference and must outlive the clicks the button can still
        // get.
        button->onClick().AddListener([&clicks] { ++clicks; });
        return button;
    }
    // Records "tag" per callback and "touch:tag" per onTouch.
    static void Record(TouchEventListener* listener, std::vector<std::string>& log) {
        // Both lambdas keep a reference to the log, so it must live as long as the listener can
        // report. One lambda serves all six callbacks because the tag tells them apart.
        auto own = [&log](GameObject*, const std::string& tag, PointerEventData&) {
            log.push_back(tag);
        };
        listener->onTouch = [&log](GameObject* go, const std::string& tag, PointerEventData&) {
            log.push_back("touch:" + tag);
        };
        listener->onClick = own;
        listener->onDown = own;
        listener->onUp = own;
        listener->onBeginDrag = own;
        listener->onDrag = own;
        listener->onEndDrag = own;
    }
    // One string shows order and number of the callbacks in a single comparison; an empty log
    // gives an empty string.
    static std::string Joined(const std::vector<std::string>& log) {
        std::string out;
        for (const std::string& entry : log)
            out += (out.empty() ? "" : " ") + entry;
        return out;
    }
};

// The cover lies on the button and takes the touch first. Swallowing decides what the button below
// gets and changes nothing in the listener's own callbacks, so both cases expect the same log.
TEST_F(TouchWidgets, ListenerOverAButtonPassesTheTouchOnUnlessItSwallowsIt) {
    struct Case {
        const char* name;
        bool swallow;
        int buttonClicks;
    };
    const Case cases[] = {{"passing through", false, 1}, {"swallowing", true, 0}};
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    MakeButton("Button", canvas, clicks);
    GameObject* cover = MakeImage("Cover", canvas, {0, 0}, {200, 200});  // drawn above
    TouchEventListener* listener = TouchEventListener::AddOn(cover);
    EXPECT_EQ(TouchEventListener::AddOn(cover), listener) << "one listener per object";
    std::vector<std::string> log;
    Record(listener, log);
    app.Step(1, kFrame);
    for (const Case& c : cases) {
        clicks = 0;
        log.clear();
        // Changed between gestures on the same listener, so the flag has to be read for each
        // touch.
        listener->swallowTouches = c.swallow;
        // A path of one point is a press and a release without movement, which makes it a click.
        // For each event onTouch comes before the specific callback.
        Gesture({{200, 200}});
        EXPECT_EQ(clicks, c.buttonClicks) << c.name;
        EXPECT_EQ(Joined(log), "touch:onDown onDown touch:onUp onUp touch:onClick onClick")
            << c.name;
    }
    // A drag reports the three drag tags in order.
    log.clear();
    // Without onTouch the specific callbacks still run, and the log holds their tags alone.
    listener->onTouch = nullptr;
    // Two moves follow the press. The first one both begins the drag and reports it, the second
    // reports it again, and the release gives onUp before onEndDrag. No onClick follows, although
    // the finger is still over the cover.
    Gesture({{200, 200}, {200, 230}, {200, 260}});
    EXPECT_EQ(Joined(log), "onDown onBeginDrag onDrag onDrag onUp onEndDrag");
}

// From top to bottom lie the listener's "Layer", the button "Layer" and "Bottom". The names are
// compared, not the objects, so the touch goes past the twin and reaches the button under it.
TEST_F(TouchWidgets, PassThroughSkipsElementsOfTheListenersName) {
    GameObject* canvas = MakeCanvas("Canvas");
    int bottomClicks = 0, twinClicks = 0;
    MakeButton("Bottom", canvas, bottomClicks);
    MakeButton("Layer", canvas, twinClicks);  // same name as the listener's object
    GameObject* top = MakeImage("Layer", canvas, {0, 0}, {200, 200});
    TouchEventListener::AddOn(top)->swallowTouches = false;
    app.Step(1, kFrame);
    Gesture({{200, 200}});
    EXPECT_EQ(twinClicks, 0);
    EXPECT_EQ(bottomClicks, 1);
}

TEST_F(TouchWidgets, AFailingCallbackIsLoggedAndTheTouchStillPasses) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    MakeButton("Button", canvas, clicks);
    auto* listener = TouchEventListener::AddOn(MakeImage("Cover", canvas, {0, 0}, {200, 200}));
    listener->swallowTouches = false;
    // The exception must end inside the listener: it is logged, and the click still goes on to the
    // button below.
    listener->onClick = [](GameObject*, const std::string&, PointerEventData&) {
        throw std::runtime_error("boom");
    };
    // Made before the gesture, so that it is listening when the callback throws.
    engine::LogCapture log;
    app.Step(1, kFrame);
    Gesture({{200, 200}});
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(TouchWidgets, AListenerDestroyedByItsOwnCallbackStopsThere) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    MakeButton("Button", canvas, clicks);
    auto* listener = TouchEventListener::AddOn(MakeImage("Cover", canvas, {0, 0}, {200, 200}));
    listener->swallowTouches = false;
    int own = 0;
    // onTouch runs before onDown, so the listener is gone in the middle of handling the press. It
    // has to notice this before it reaches for onDown, and own therefore stays 0.
    listener->onTouch = [](GameObject* go, const std::string&, PointerEventData&) {
        engine::Object::DestroyImmediate(go);
    };
    listener->onDown = [&own](GameObject*, const std::string&, PointerEventData&) { ++own; };
    app.Step(1, kFrame);
    // The release still comes after the cover is destroyed, so the event system must cope with a
    // pressed object that no longer exists.
    Gesture({{200, 200}});
    EXPECT_EQ(own, 0);
    EXPECT_EQ(GameObject::Find("Cover"), nullptr);
}

TEST_F(TouchWidgets, RockerSendsTheClickToEveryElementOfAnotherName) {
    GameObject* canvas = MakeCanvas("Canvas");
    int lower = 0, twin = 0, upper = 0;
    MakeButton("Lower", canvas, lower);
    MakeButton("Rocker", canvas, twin);
    MakeButton("Upper", canvas, upper);
    // Added last and so on top of the three buttons. Its click goes to both buttons of another
    // name, not just to the nearest, while the twin "Rocker" is passed over.
    GameObject* rockerGo = MakeImage("Rocker", canvas, {0, 0}, {200, 200});
    auto* rocker = rockerGo->AddComponent<host::RockerEventListener>();
    int own = 0;
    rocker->onClick = [&own](GameObject*, const std::string&, PointerEventData&) { ++own; };
    app.Step(1, kFrame);
    Gesture({{200, 200}});
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(twin, 0);
    EXPECT_EQ(own, 0) << "the rocker's own callbacks are not called on a click";

    // A second rocker of another name under the first: each element gets the click once, and
    // the two do not send it to each other without end.
    MakeImage("Joystick", canvas, {0, 0}, {200, 200})->AddComponent<host::RockerEventListener>();
    // twin is left out of this round: the new top element is named "Joystick", so the name rule
    // that spared the twin before no longer covers it.
    lower = upper = 0;
    app.Step(1, kFrame);
    Gesture({{200, 200}});
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1);
}

TEST_F(TouchWidgets, DragRelayReportsMovementUntilRemovedOrDestroyed) {
    GameObject* canvas = MakeCanvas("Canvas");
    // The pad fills the whole 400 x 400 screen, so each point of the gestures lies on it.
    GameObject* pad = MakeImage("Pad", canvas, {0, 0}, {400, 400});
    auto* drag = pad->AddComponent<host::UIDrag>();
    std::vector<Vector2> first, second;
    // The returned number is what RemoveDelegate needs to take this one callback out again.
    const int a = drag->AddDelegate([&first](Vector2 d) { first.push_back(d); });
    drag->AddDelegate([&second](Vector2 d) { second.push_back(d); });
    app.Step(1, kFrame);
    Gesture({{100, 100}, {100, 130}, {120, 150}});
    // Each entry is the step from the previous point, not from the start: (100, 130) - (100, 100)
    // = (0, 30), then (120, 150) - (100, 130) = (20, 20). The release adds none.
    EXPECT_EQ(first, (std::vector<Vector2>{{0, 30}, {20, 20}}));
    EXPECT_EQ(second.size(), 2u);
    drag->RemoveDelegate(a);
    // A single move: the removed callback stays at 2 entries while the other goes from 2 to 3.
    Gesture({{100, 100}, {100, 130}});
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 3u);
    engine::Object::DestroyImmediate(pad);
    EXPECT_EQ(second.size(), 3u);
}

TEST_F(TouchWidgets, DropDownBlockerReportsShowingAndPassesTheClosingClick) {
    GameObject* canvas = MakeCanvas("Canvas");
    int below = 0;
    auto* buttonBelow = MakeButton("Below", canvas, below);
    buttonBelow->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -150});
    GameObject* dropGo = MakeImage("Choice", canvas, {0, 100}, {160, 30});
    auto* dropdown = dropGo->AddComponent<host::UIDropDown>();
    GameObject* templ = MakeImage("Template", dropGo, {0, 0}, {0, 90});
    auto* templRect = templ->EnsureRectTransform();
    // Anchored along the bottom edge of the choice with its pivot at the top, the template hangs
    // below it. The choice spans y 285 to 315 on screen, so the template takes 195 to 285.
    templRect->SetAnchorMin({0, 0});
    templRect->SetAnchorMax({1, 0});
    templRect->SetPivot({0.5f, 1});
    GameObject* item = MakeImage("Item", templ, {0, 0}, {0, 30});
    dropdown->SetItemText(item->AddComponent<engine::Text>());
    dropdown->SetTemplate(templRect);
    dropdown->AddOptions(std::vector<std::string>{"甲", "乙"});
    std::vector<bool> shown;
    dropdown->DropDownShow = [&shown](bool on) { shown.push_back(on); };
    app.Step(1, kFrame);

    // The centre of the choice: 200 + 100 = 300.
    Gesture({{200, 300}});
    ASSERT_TRUE(dropdown->IsExpanded());
    GameObject* blocker = dropdown->blocker();
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->name(), "Blocker");
    EXPECT_NE(blocker->GetComponent<TouchEventListener>(), nullptr);
    // The blocker carries a listener in place of a button, which is how the closing click can
    // travel on to what lies below.
    EXPECT_EQ(blocker->GetComponent<engine::Button>(), nullptr);
    // One order below the list, the blocker leaves touches on the options alone and catches those
    // beside the list.
    EXPECT_EQ(blocker->GetComponent<engine::Canvas>()->sortingOrder(),
              dropdown->dropdownList()->GetComponent<engine::Canvas>()->sortingOrder() - 1);
    EXPECT_EQ(shown, (std::vector<bool>{true}));

    // The closing click on the blocker also reaches the button below it (y 0..150 on screen).
    Gesture({{200, 60}});
    EXPECT_FALSE(dropdown->IsExpanded());
    // Closing reports false once, after the single true from opening.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(below, 1);
}

// A 100-wide scroll view at the screen's centre with `pages` children in its content.
class Paging : public TouchFixture {
protected:
    // The view shows one page of 100 at a time, and n pages leave (n - 1) x 100 to scroll. Each
    // call makes its own canvas and points scroll at the new view, so Position and DragTo then
    // work on the latest one.
    PageView* MakePages(int pages) {
        GameObject* canvas = MakeCanvas("Canvas");
        GameObject* viewGo = MakeImage("Pages", canvas, {0, 0}, {100, 100});
        scroll = viewGo->AddComponent<engine::ScrollRect>();
        scroll->vertical = false;
        // Without inertia the content does not drift on after a drag, so later movement comes from
        // the paging alone.
        scroll->inertia = false;
        scroll->movementType = engine::ScrollRect::MovementType::Clamped;
        GameObject* content = GameObject::CreateUi("Content");
        content->transform()->SetParent(viewGo->transform(), false);
        auto* rect = content->EnsureRectTransform();
        // Anchors and pivot on the left edge make the content grow to the right, with page 0 at
        // its start.
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 1});
        rect->SetPivot({0, 0.5f});
        rect->SetSizeDelta({100.0f * pages, 0});  // Init sets it again
        for (int i = 0; i < pages; ++i) {
            GameObject* page =
                MakeImage("Page" + std::to_string(i), content, {50.0f + 100.0f * i, 0}, {100, 100});
            // MakeImage placed the page from the content's centre. With both anchors on the left
            // edge the same numbers count from there: page 2 has its centre at 250 and covers 200
            // to 300.
            page->EnsureRectTransform()->SetAnchorMin({0, 0.5f});
            page->EnsureRectTransform()->SetAnchorMax({0, 0.5f});
        }
        scroll->SetContent(rect);
        auto* view = viewGo->AddComponent<PageView>();
        view->pageTurn = [this](int page) { turns.push_back(page); };
        return view;
    }
    // A drag of the view from its page to `to` (normalised), through the drag handlers.
    void DragTo(PageView* view, float to) {
        PointerEventData event;
        view->OnBeginDrag(event);
        // Moved after OnBeginDrag, so the difference from the start counts as the drag's length.
        scroll->SetHorizontalNormalizedPosition(to);
        view->OnDrag(event);
        view->OnEndDrag(event);
    }
    // 0 shows the first page and 1 the last.
    float Position() const { return scroll->horizontalNormalizedPosition(); }

    engine::ScrollRect* scroll = nullptr;
    std::vector<int> turns;
};

TEST_F(Paging, PagePositionsForEachPageCount) {
    struct Case {
        int pages;
        std::vector<float> positions;
        // The distance between neighbouring pages, 1 / (pages - 1): 0.25 for five pages. With
        // fewer than two pages it is 1.
        float pagePercent;
    };
    const Case cases[] = {
        {5, {0, 0.25f, 0.5f, 0.75f, 1}, 0.25f},
        {2, {0, 1}, 1},
        {1, {0}, 1},  // a single page sits at 0 rather than at 0 / 0
        {0, {}, 1},
    };
    for (const Case& c : cases) {
        PageView* view = MakePages(c.pages);
        app.Step(1, kFrame);
        view->Init(false);
        EXPECT_EQ(view->posList, c.positions) << c.pages << " pages";
        EXPECT_FLOAT_EQ(view->pagePercent, c.pagePercent) << c.pages << " pages";
        EXPECT_FLOAT_EQ(view->content->rect().width, 100.0f * c.pages) << c.pages << " pages";
        // -1 stands for no page, which is the case when the content is empty.
        EXPECT_EQ(view->GetPageIndex(), c.pages > 0 ? 0 : -1) << c.pages << " pages";
        EXPECT_TRUE(turns.empty()) << "Init sets the page without pageTurn";
        // Destroys this case's canvas with all below it, so that views do not pile up over the
        // cases.
        engine::Object::DestroyImmediate(view->gameObject()->transform()->root()->gameObject());
    }
}

TEST_F(Paging, ShortDragProjectsPastTheStartAndSnapsToTheNearestPage) {
    PageView* view = MakePages(5);
    app.Step(1, kFrame);
    view->Init(false);
    // Without animation the position is there at once. The jump does not call pageTurn, as turns
    // later holds nothing but the 3 of the drag.
    view->pageTo(2, false);
    EXPECT_FLOAT_EQ(Position(), 0.5f);
    // 0.6 + (0.6 - 0.5) x 2 = 0.8: nearest page 3 (0.75).
    DragTo(view, 0.6f);
    EXPECT_EQ(view->GetPageIndex(), 3);
    EXPECT_EQ(turns, (std::vector<int>{3}));
    app.Step(60, kFrame);  // elapsed x smooting reaches 1 after half a second
    EXPECT_NEAR(Position(), 0.75f, 0.01f);
    EXPECT_TRUE(view->stopMove);

    // A long drag is not projected: from page 3 the view is held at page 4's position.
    DragTo(view, 0.2f);
    // 0.2 lies nearest to page 1 (0.25), but a drag from page 3 (0.75) goes no further than the
    // neighbouring page 2.
    EXPECT_EQ(view->GetPageIndex(), 2) << "held at the previous page (0.5)";
    // The previous page's position caps a drag the other way, too.
    EXPECT_EQ(turns, (std::vector<int>{3, 2}));
}

TEST_F(Paging, LoopModeJumpsAcrossTheEnds) {
    PageView* view = MakePages(5);
    app.Step(1, kFrame);
    // The two end pages serve as crossing points in a loop: arriving at one moves the view to the
    // other end and on to the page next to it. The view therefore rests on pages 1 to 3 of the
    // five.
    view->Init(true);
    EXPECT_EQ(view->GetPageIndex(), 1) << "a loop starts on page 1";
    EXPECT_FLOAT_EQ(Position(), 0.25f);
    // Arriving at the last page jumps to the first and moves on to page 1.
    view->pageTo(3, false);
    DragTo(view, 0.85f);  // 0.85 + 0.1 x 2 = 1.05, clamped: page 4
    // The index already names the target while the position still stands at the jump's start.
    // pageTurn likewise reports 1 and leaves out page 4, which was just passed through.
    EXPECT_EQ(view->GetPageIndex(), 1);
    EXPECT_EQ(turns, (std::vector<int>{1}));
    EXPECT_NEAR(Position(), 0.0f, 0.01f) << "jumped to the first page";
    app.Step(60, kFrame);
    EXPECT_NEAR(Position(), 0.25f, 0.01f);
    // Arriving at the first page jumps to the last and aims at the one before it.
    turns.clear();
    DragTo(view, 0.15f);  // 0.15 - 0.1 x 2 = -0.05: page 0
    // Page 0 leads to the last page, 4, and from there to 3.
    EXPECT_EQ(view->GetPageIndex(), 3);
    EXPECT_EQ(turns, (std::vector<int>{3}));

    // A single page in loop mode acts as without a loop.
    PageView* single = MakePages(1);
    app.Step(1, kFrame);
    single->Init(true);
    // With one page there is no other end to jump to, so Init turns the loop off and starts on
    // page 0, not on page 1.
    EXPECT_FALSE(single->openLoop);
    EXPECT_EQ(single->GetPageIndex(), 0);
}

TEST_F(Paging, UnknownPagesWarnAndDragsOutsideInitAreLeftAlone) {
    engine::LogCapture log;
    PageView* view = MakePages(5);
    app.Step(1, kFrame);
    // Before Init the paging does nothing with a drag.
    DragTo(view, 0.3f);
    // The view stays where the drag left it: with no positions there is nothing to snap to.
    EXPECT_FLOAT_EQ(Position(), 0.3f);
    EXPECT_EQ(view->GetPageIndex(), -1);

    view->Init(false);
    view->pageTo(2, false);
    view->pageTo(7, true);
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "页码不存在"));
    EXPECT_EQ(view->GetPageIndex(), 2);
    // The refused call asked for an animation, but none was started, and page and position stay as
    // they were.
    EXPECT_TRUE(view->stopMove);
    EXPECT_FLOAT_EQ(Position(), 0.5f);

    view->Dispose();
    // Dispose goes back to the state before Init and also drops the pageTurn callback.
    EXPECT_EQ(view->GetPageIndex(), -1);
    EXPECT_TRUE(view->posList.empty());
    EXPECT_FALSE(view->pageTurn);
    DragTo(view, 0.9f);
    EXPECT_FLOAT_EQ(Position(), 0.9f);
    // The earlier warning has the same text and would satisfy the check below by itself.
    log.Clear();
    view->pageTo(0, true);  // no pages any more
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "页码不存在"));
}

}  // namespace
