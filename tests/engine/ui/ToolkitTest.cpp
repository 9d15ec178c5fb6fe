// The toolkit's events, layout and scroll view, driven through the frame loop with injected
// touches on an overlay canvas of a 400 x 400 screen (canvas units are screen pixels).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

// Records every pointer event it gets, with the event's positions.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    std::vector<std::string> events;
    Vector2 lastDelta, lastPress, lastPosition;
    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(PointerEventData& e) override { Note("click", e); }
    void OnBeginDrag(PointerEventData& e) override { Note("begin", e); }
    void OnDrag(PointerEventData& e) override { Note("drag", e); }
    void OnEndDrag(PointerEventData& e) override { Note("end", e); }
    std::string Joined() const {
        std::string out;
        for (const std::string& e : events)
            out += (out.empty() ? "" : " ") + e;
        return out;
    }

private:
    void Note(const char* what, const PointerEventData& e) {
        events.push_back(what);
        lastDelta = e.delta;
        lastPress = e.pressPosition;
        lastPosition = e.position;
    }
};

class Toolkit : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetResolution(400, 400); }

    GameObject* MakeCanvas(const std::string& name, int order) {
        GameObject* go = GameObject::CreateUi(name);
        go->AddComponent<Canvas>()->SetSortingOrder(order);
        go->AddComponent<GraphicRaycaster>();
        return go;
    }
    // An image of the size at the position (centre, relative to the parent's centre).
    static GameObject* MakeImage(const std::string& name, GameObject* parent, Vector2 centre,
                                 Vector2 size) {
        GameObject* go = GameObject::CreateUi(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<Image>();
        auto* rect = go->EnsureRectTransform();
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(centre);
        return go;
    }
    void Touch(TouchPhase phase, Vector2 at) {
        Input::InjectTouch(phase, at);
        app.Step(1, 1.0f / 60);
    }
    // Press, move through `path`, release at the last point.
    void Gesture(std::vector<Vector2> path) {
        Touch(TouchPhase::Began, path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            Touch(TouchPhase::Moved, path[i]);
        Touch(TouchPhase::Ended, path.back());
        app.Step(1, 1.0f / 60);
    }

    App app;
};

TEST_F(Toolkit, ClickVersusDragThreshold) {
    struct Case {
        const char* name;
        std::vector<Vector2> path;
        std::string expected;
    };
    // The canvas centre is (200, 200); the target covers 100..300 on both axes.
    const Case cases[] = {
        {"tap", {{200, 200}}, "down up click"},
        {"move under the threshold", {{200, 200}, {205, 203}}, "down up click"},
        {"drag past the threshold",
         {{200, 200}, {200, 215}, {200, 230}},
         "down begin drag drag up end"},
        {"release outside", {{200, 200}, {380, 380}}, "down begin drag up end"},
    };
    GameObject* canvas = MakeCanvas("Canvas", 0);
    GameObject* target = MakeImage("Target", canvas, {0, 0}, {200, 200});
    auto* recorder = target->AddComponent<Recorder>();
    app.Step(1, 1.0f / 60);  // the canvas is placed on the screen before drawing
    for (const Case& c : cases) {
        recorder->events.clear();
        Gesture(c.path);
        EXPECT_EQ(recorder->Joined(), c.expected) << c.name;
    }
    // A drag reports the press position and the movement since the last event.
    recorder->events.clear();
    Gesture({{150, 150}, {150, 170}, {160, 190}});
    EXPECT_EQ(recorder->lastPress, (Vector2{150, 150}));
    EXPECT_EQ(recorder->lastDelta, (Vector2{0, 0}));  // the release did not move
    EXPECT_EQ(recorder->lastPosition, (Vector2{160, 190}));
}

TEST_F(Toolkit, ButtonsAndHitsThroughLabelsGroupsAndCanvases) {
    GameObject* low = MakeCanvas("Low", 0);
    GameObject* high = MakeCanvas("High", 5);
    // Made after `high`, drawn below it.
    GameObject* back = MakeImage("Back", low, {0, 0}, {400, 400});
    auto* backRecorder = back->AddComponent<Recorder>();
    GameObject* buttonGo = MakeImage("Btn", high, {-100, 0}, {100, 100});
    auto* button = buttonGo->AddComponent<Button>();
    int clicks = 0;
    button->onClick().AddListener([&] { ++clicks; });
    MakeImage("Label", buttonGo, {0, 0}, {80, 40});  // hit first, no handlers of its own
    GameObject* glass = MakeImage("Glass", high, {100, 0}, {100, 100});
    auto* glassRecorder = glass->AddComponent<Recorder>();
    app.Step(1, 1.0f / 60);

    // The label's hit bubbles to the button; the lower canvas gets nothing.
    Gesture({{100, 200}});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(backRecorder->events.empty());
    auto hits = EventSystem::RaycastAll({100, 200});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject->name(), "Label");
    EXPECT_EQ(hits[1].gameObject->name(), "Btn");
    EXPECT_EQ(hits[2].gameObject->name(), "Back");

    // The colour tint follows the press.
    Touch(TouchPhase::Began, {100, 200});
    EXPECT_EQ(button->targetGraphic()->tint(), button->colors().pressedColor);
    Touch(TouchPhase::Ended, {100, 200});
    EXPECT_EQ(button->targetGraphic()->tint(), button->colors().normalColor);
    EXPECT_EQ(clicks, 2);

    // A non-interactable button runs nothing, and neither does one in a non-interactable group.
    button->SetInteractable(false);
    Gesture({{100, 200}});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->targetGraphic()->tint(), button->colors().disabledColor);
    button->SetInteractable(true);
    auto* group = high->AddComponent<CanvasGroup>();
    group->SetInteractable(false);
    Gesture({{100, 200}});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->currentState(), Selectable::State::Disabled);
    group->SetInteractable(true);

    // A group that blocks no hits lets them through to what lies beneath.
    auto* glassGroup = glass->AddComponent<CanvasGroup>();
    glassGroup->SetBlocksRaycasts(false);
    Gesture({{300, 200}});
    EXPECT_TRUE(glassRecorder->events.empty());
    EXPECT_EQ(backRecorder->Joined(), "down up click");

    // Raising the lower canvas puts it on top.
    low->GetComponent<Canvas>()->SetSortingOrder(10);
    backRecorder->events.clear();
    Gesture({{100, 200}});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(backRecorder->Joined(), "down up click");

    // Without a raycaster a canvas takes no hits.
    Object::DestroyImmediate(low->GetComponent<GraphicRaycaster>());
    EXPECT_EQ(EventSystem::RaycastAll({100, 200}).front().gameObject->name(), "Label");
}

TEST_F(Toolkit, NestedCanvasOverridingSortingAndTheScaler) {
    GameObject* root = MakeCanvas("Root", 0);
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->SetReferenceResolution({750, 1334});
    scaler->SetMatchWidthOrHeight(0);
    GameObject* nested = GameObject::CreateUi("Popup");
    nested->transform()->SetParent(root->transform(), false);
    auto* popup = nested->AddComponent<Canvas>();
    GameObject* later = MakeImage("Later", root, {0, 0}, {100, 100});
    GameObject* inPopup = MakeImage("InPopup", nested, {0, 0}, {100, 100});
    app.Step(1, 1.0f / 60);
    // Matching the width: 400 / 750 of a unit per pixel; the canvas covers the screen.
    EXPECT_NEAR(root->GetComponent<Canvas>()->scaleFactor(), 400.0f / 750, 1e-4);
    EXPECT_NEAR(popup->scaleFactor(), 400.0f / 750, 1e-4);
    EXPECT_NEAR(root->EnsureRectTransform()->rect().width, 750, 0.01);
    const auto corners = root->EnsureRectTransform()->GetWorldCorners();
    EXPECT_NEAR(corners[2].x, 400, 0.01);
    EXPECT_NEAR(corners[2].y, 400, 0.01);

    // Without override the nested canvas draws with its parent, in hierarchy order.
    EXPECT_EQ(Canvas::DrawOrder().size(), 1u);
    EXPECT_EQ(EventSystem::RaycastAll({200, 200}).front().gameObject.get(), later);
    popup->SetOverrideSorting(true);
    popup->SetSortingOrder(1);
    ASSERT_EQ(Canvas::DrawOrder().size(), 2u);
    EXPECT_EQ(Canvas::DrawOrder().back(), popup);
    EXPECT_EQ(EventSystem::RaycastAll({200, 200}).front().gameObject.get(), inPopup);
    std::vector<Graphic*> drawn;
    root->GetComponent<Canvas>()->CollectGraphics(drawn);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->gameObject(), later);
}

TEST_F(Toolkit, CameraCanvasesTakeHitsThroughTheirCamera) {
    GameObject* eye = GameObject::Create("Eye");
    eye->SetTag("MainCamera");
    auto* camera = eye->AddComponent<Camera>();
    eye->transform()->SetPosition({0, 0, -50});
    for (RenderMode mode : {RenderMode::ScreenSpaceCamera, RenderMode::WorldSpace}) {
        GameObject* canvasGo = MakeCanvas("Canvas", 0);
        auto* canvas = canvasGo->GetComponent<Canvas>();
        canvas->SetRenderMode(mode);
        canvas->SetWorldCamera(mode == RenderMode::ScreenSpaceCamera ? camera : nullptr);
        canvas->SetPlaneDistance(30);
        if (mode == RenderMode::WorldSpace) {
            // 400 units wide at z = 0, 50 in front of the camera: scale it to fill the view.
            const float viewHeight = 2 * 50 * std::tan(30 * 3.14159265f / 180);
            canvasGo->EnsureRectTransform()->SetSizeDelta({400, 400});
            canvasGo->transform()->SetLocalScale(Vector3::One() * (viewHeight / 400));
        }
        // The right quarter of the screen: x 200..300 of 400.
        MakeImage("Right", canvasGo, {50, 0}, {100, 100});
        app.Step(1, 1.0f / 60);
        const auto hits = EventSystem::RaycastAll({250, 200});
        ASSERT_EQ(hits.size(), 1u) << static_cast<int>(mode);
        EXPECT_EQ(hits[0].gameObject->name(), "Right");
        EXPECT_TRUE(EventSystem::RaycastAll({150, 200}).empty()) << static_cast<int>(mode);
        EXPECT_EQ(canvas->eventCamera(), camera);
        Object::DestroyImmediate(canvasGo);
    }

    // What the camera does not show takes no hits: a world canvas behind it, past its far
    // plane, or a point outside its viewport.
    struct Case {
        const char* name;
        float z;        // of the world canvas; the camera is at -50
        Rect viewport;  // of the camera
        Vector2 point;  // tapped
        bool hit;
    };
    const Case cases[] = {
        {"in front", 0, {0, 0, 1, 1}, {200, 200}, true},
        {"behind", -100, {0, 0, 1, 1}, {200, 200}, false},
        {"past the far plane", 2000, {0, 0, 1, 1}, {200, 200}, false},
        {"outside the viewport", 0, {0, 0, 0.5f, 1}, {300, 200}, false},
        {"inside the viewport", 0, {0, 0, 0.5f, 1}, {100, 200}, true},
    };
    for (const Case& c : cases) {
        camera->SetRect(c.viewport);
        GameObject* canvasGo = MakeCanvas("World", 0);
        canvasGo->GetComponent<Canvas>()->SetRenderMode(RenderMode::WorldSpace);
        canvasGo->EnsureRectTransform()->SetSizeDelta({4000, 4000});  // wider than any view
        canvasGo->transform()->SetPosition({0, 0, c.z});
        MakeImage("Wall", canvasGo, {0, 0}, {4000, 4000});
        app.Step(1, 1.0f / 60);
        EXPECT_EQ(EventSystem::RaycastAll(c.point).size(), c.hit ? 1u : 0u) << c.name;
        Object::DestroyImmediate(canvasGo);
    }
}

TEST(CanvasScalerFactor, MatchesWidthHeightExpandOrShrink) {
    struct Case {
        Vector2 screen;
        CanvasScaler::ScreenMatchMode mode;
        float match, expected;
    };
    using Mode = CanvasScaler::ScreenMatchMode;
    const Case cases[] = {
        {{375, 667}, Mode::MatchWidthOrHeight, 0, 0.5f},
        {{1500, 1334}, Mode::MatchWidthOrHeight, 1, 1},
        {{1500, 1334}, Mode::MatchWidthOrHeight, 0, 2},
        {{1500, 667}, Mode::MatchWidthOrHeight, 0.5f, 1},  // 2 ^ ((1 + -1) / 2)
        {{1500, 667}, Mode::Expand, 0, 0.5f},
        {{1500, 667}, Mode::Shrink, 0, 2},
    };
    App app;
    auto* scaler = GameObject::CreateUi("Canvas")->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->SetReferenceResolution({750, 1334});
    for (const Case& c : cases) {
        scaler->screenMatchMode = c.mode;
        scaler->SetMatchWidthOrHeight(c.match);
        EXPECT_NEAR(scaler->ScaleFactorFor(c.screen), c.expected, 1e-4)
            << c.screen.x << "x" << c.screen.y << " mode " << static_cast<int>(c.mode);
    }
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler->SetScaleFactor(1.5f);
    EXPECT_FLOAT_EQ(scaler->ScaleFactorFor({1, 1}), 1.5f);
}

struct Placed {
    float left, top, width, height;  // in the group's rectangle, top measured downwards
};

// Where a child sits in its group's rectangle.
Placed PlacedIn(GameObject* child) {
    auto* rect = child->EnsureRectTransform();
    const Rect parent = static_cast<RectTransform*>(rect->parent())->rect();
    const Vector3 local = rect->localPosition();
    const Rect r = rect->rect();
    return {local.x + r.x - parent.x, parent.y + parent.height - (local.y + r.y + r.height),
            r.width, r.height};
}

TEST_F(Toolkit, LayoutGroupsWithPaddingAndSpacing) {
    struct Case {
        const char* name;
        std::function<void(GameObject*)> setUp;
        std::vector<Placed> expected;  // the three children
    };
    const Case cases[] = {
        {"vertical, controls sizes",
         [](GameObject* g) {
             auto* group = g->AddComponent<VerticalLayoutGroup>();
             group->SetPadding({10, 10, 20, 20});
             group->SetSpacing(5);
             group->SetChildForceExpand(true, false);
         },
         {{10, 20, 180, 30}, {10, 55, 180, 30}, {10, 90, 180, 30}}},
        {"horizontal, centred, children keep their sizes",
         [](GameObject* g) {
             auto* group = g->AddComponent<HorizontalLayoutGroup>();
             group->SetPadding({10, 10, 20, 20});
             group->SetSpacing(5);
             group->SetChildAlignment(TextAnchor::MiddleCenter);
             group->SetChildControl(false, false);
             group->SetChildForceExpand(false, false);
         },
         // three 40 x 30 children and two gaps make 130 of the 180 inner width
         {{35, 135, 40, 30}, {80, 135, 40, 30}, {125, 135, 40, 30}}},
        {"horizontal, expanding into the spare width",
         [](GameObject* g) {
             auto* group = g->AddComponent<HorizontalLayoutGroup>();
             group->SetPadding({10, 10, 20, 20});
             group->SetSpacing(5);
             group->SetChildForceExpand(true, false);
         },
         // (180 - 10) / 3 each, preferred 40 plus an equal share of the rest
         {{10, 20, 56.666f, 30}, {71.666f, 20, 56.666f, 30}, {133.333f, 20, 56.666f, 30}}},
        {"grid, three to a row",
         [](GameObject* g) {
             auto* grid = g->AddComponent<GridLayoutGroup>();
             grid->SetPadding({10, 0, 10, 0});
             grid->SetCellSize({50, 40});
             grid->SetSpacing({10, 5});
         },
         {{10, 10, 50, 40}, {70, 10, 50, 40}, {130, 10, 50, 40}}},
    };
    GameObject* canvas = MakeCanvas("Canvas", 0);
    for (const Case& c : cases) {
        GameObject* groupGo = MakeImage("Group", canvas, {0, 0}, {200, 300});
        c.setUp(groupGo);
        std::vector<GameObject*> children;
        for (int i = 0; i < 3; ++i) {
            GameObject* child = MakeImage("Item" + std::to_string(i), groupGo, {0, 0}, {40, 30});
            auto* element = child->AddComponent<LayoutElement>();
            element->SetPreferredWidth(40);
            element->SetPreferredHeight(30);
            children.push_back(child);
        }
        app.Step(1, 1.0f / 60);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Placed got = PlacedIn(children[i]);
            EXPECT_NEAR(got.left, c.expected[i].left, 0.01) << c.name << " child " << i;
            EXPECT_NEAR(got.top, c.expected[i].top, 0.01) << c.name << " child " << i;
            EXPECT_NEAR(got.width, c.expected[i].width, 0.01) << c.name << " child " << i;
            EXPECT_NEAR(got.height, c.expected[i].height, 0.01) << c.name << " child " << i;
        }
        Object::DestroyImmediate(groupGo);
    }
}

// A graphic-like element that knows its own size, at priority 0.
class SizedElement : public Component, public ILayoutElement {
public:
    float minWidth() const override { return 10; }
    float preferredWidth() const override { return 80; }
    float flexibleWidth() const override { return -1; }
    float preferredHeight() const override { return 20; }
};

TEST_F(Toolkit, LayoutSizesFollowPriorityThenTheLargestValue) {
    GameObject* go = MakeImage("Sized", MakeCanvas("Canvas", 0), {0, 0}, {1, 1});
    auto* rect = go->EnsureRectTransform();
    go->AddComponent<SizedElement>();
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 80);
    EXPECT_FLOAT_EQ(LayoutUtility::GetFlexibleSize(*rect, 0), 0);  // unset
    auto* element = go->AddComponent<LayoutElement>();             // priority 1, all unset
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 80);
    element->SetPreferredWidth(30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 1), 20);  // still the lower one's
    element->SetMinWidth(50);  // the preferred size is never below the minimum
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 50);
    auto* second = go->AddComponent<LayoutElement>();
    second->SetPreferredWidth(60);  // same priority: the larger wins
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 60);
    second->SetLayoutPriority(0);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 50);
    element->SetEnabled(false);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredSize(*rect, 0), 80);
    EXPECT_FLOAT_EQ(LayoutUtility::GetMinSize(*rect, 0), 10);
}

// A solid sprite of w x h pixels at 100 pixels per unit (one pixel is one canvas unit).
std::shared_ptr<const Sprite> SolidSprite(int w, int h, Vector4 border = {}) {
    auto texture = Texture2D::Create(w, h);
    return Sprite::Create(texture, {0, 0, static_cast<float>(w), static_cast<float>(h)},
                          {0.5f, 0.5f}, 100, border);
}

TEST_F(Toolkit, TextsAndImagesReportTheirSizesToGroupsAndFitters) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    auto plain = [](const std::string& name, GameObject* parent, Vector2 size) {
        GameObject* go = GameObject::CreateUi(name);
        go->transform()->SetParent(parent->transform(), false);
        go->EnsureRectTransform()->SetSizeDelta(size);
        return go;
    };
    GameObject* row = plain("Row", canvas, {380, 100});
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->SetChildForceExpand(false, false);
    group->SetSpacing(10);
    GameObject* labelGo = plain("Label", row, {1, 1});
    auto* label = labelGo->AddComponent<Text>();
    label->SetFontSize(20);
    label->SetText("Hi");
    GameObject* iconGo = plain("Icon", row, {1, 1});
    auto* icon = iconGo->AddComponent<Image>();
    icon->SetSprite(SolidSprite(40, 30));
    GameObject* frameGo = plain("Frame", row, {1, 1});
    auto* frame = frameGo->AddComponent<Image>();
    frame->SetSprite(SolidSprite(64, 64, {6, 4, 10, 8}));
    frame->SetType(Image::Type::Sliced);  // its borders' size: 16 x 12
    app.Step(1, 1.0f / 60);

    const float shortWidth = label->preferredWidth();
    ASSERT_GT(shortWidth, 10);
    struct Expect {
        GameObject* go;
        float left, width, height;
    };
    auto check = [&](const char* when, std::initializer_list<Expect> expected) {
        for (const Expect& e : expected) {
            const Placed got = PlacedIn(e.go);
            EXPECT_NEAR(got.left, e.left, 0.01) << when << ": " << e.go->name();
            EXPECT_NEAR(got.width, e.width, 0.01) << when << ": " << e.go->name();
            EXPECT_NEAR(got.height, e.height, 0.01) << when << ": " << e.go->name();
        }
    };
    check("first frame", {{labelGo, 0, shortWidth, label->preferredHeight()},
                          {iconGo, shortWidth + 10, 40, 30},
                          {frameGo, shortWidth + 60, 16, 12}});

    // The setters mark the layout: a longer text and a larger sprite move what follows them.
    label->SetText("Hello, layout 你好");
    icon->SetSprite(SolidSprite(50, 20));
    app.Step(1, 1.0f / 60);
    const float longWidth = label->preferredWidth();
    EXPECT_GT(longWidth, shortWidth + 40);
    check("after the setters", {{labelGo, 0, longWidth, label->preferredHeight()},
                                {iconGo, longWidth + 10, 50, 20},
                                {frameGo, longWidth + 70, 16, 12}});
    frame->SetType(Image::Type::Simple);  // now the whole sprite
    app.Step(1, 1.0f / 60);
    check("simple frame", {{frameGo, longWidth + 70, 64, 64}});

    // A fitter sizes a wrapping text of fixed width to its lines.
    GameObject* noteGo = plain("Note", canvas, {120, 10});
    auto* note = noteGo->AddComponent<Text>();
    note->SetFontSize(20);
    note->SetText("一二三");
    noteGo->AddComponent<ContentSizeFitter>()->SetVerticalFit(
        ContentSizeFitter::FitMode::PreferredSize);
    app.Step(1, 1.0f / 60);
    const float oneLine = noteGo->EnsureRectTransform()->rect().height;
    EXPECT_GT(oneLine, 15);
    note->SetText("一二三四五六七八九十一二三四五六七八");  // wraps at 120 units
    app.Step(1, 1.0f / 60);
    EXPECT_GT(noteGo->EnsureRectTransform()->rect().height, 2.5f * oneLine);
    EXPECT_FLOAT_EQ(noteGo->EnsureRectTransform()->rect().width, 120);
}

TEST_F(Toolkit, GridWrapsAndAnIgnoredChildStaysPut) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    GameObject* groupGo = MakeImage("Grid", canvas, {0, 0}, {200, 300});
    auto* grid = groupGo->AddComponent<GridLayoutGroup>();
    grid->SetPadding({10, 0, 10, 0});
    grid->SetCellSize({50, 40});
    grid->SetSpacing({10, 5});
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back(MakeImage("Cell" + std::to_string(i), groupGo, {0, 0}, {1, 1}));
    GameObject* badge = MakeImage("Badge", groupGo, {77, 77}, {9, 9});
    badge->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
    app.Step(1, 1.0f / 60);
    const Placed fifth = PlacedIn(cells[4]);
    EXPECT_NEAR(fifth.left, 70, 0.01);
    EXPECT_NEAR(fifth.top, 55, 0.01);
    EXPECT_EQ(badge->EnsureRectTransform()->anchoredPosition(), (Vector2{77, 77}));
    // A fixed column count of two puts the fifth cell in the third row.
    grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    grid->SetConstraintCount(2);
    app.Step(1, 1.0f / 60);
    EXPECT_NEAR(PlacedIn(cells[4]).top, 100, 0.01);
    EXPECT_NEAR(PlacedIn(cells[4]).left, 10, 0.01);
}

// A vertical scroll view: a 200 x 200 view whose content, pinned to the view's top, stacks
// 50-unit rows with a vertical group and grows to fit them.
struct ScrollFixture {
    GameObject* view;
    ScrollRect* scroll;
    RectTransform* content;
    GameObject* contentGo;
};

ScrollFixture MakeScrollView(GameObject* canvas, int rows) {
    ScrollFixture f;
    f.view = GameObject::CreateUi("Scroll");
    f.view->transform()->SetParent(canvas->transform(), false);
    f.view->AddComponent<Image>();
    f.view->EnsureRectTransform()->SetSizeDelta({200, 200});
    f.scroll = f.view->AddComponent<ScrollRect>();
    f.scroll->horizontal = false;
    f.contentGo = GameObject::CreateUi("Content");
    f.contentGo->transform()->SetParent(f.view->transform(), false);
    f.content = f.contentGo->EnsureRectTransform();
    f.content->SetAnchorMin({0, 1});
    f.content->SetAnchorMax({1, 1});
    f.content->SetPivot({0.5f, 1});
    f.content->SetSizeDelta({0, 0});
    auto* group = f.contentGo->AddComponent<VerticalLayoutGroup>();
    group->SetChildForceExpand(true, false);
    f.contentGo->AddComponent<ContentSizeFitter>()->SetVerticalFit(
        ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < rows; ++i) {
        GameObject* row = GameObject::CreateUi("Row" + std::to_string(i));
        row->transform()->SetParent(f.contentGo->transform(), false);
        row->AddComponent<LayoutElement>()->SetPreferredHeight(50);
    }
    f.scroll->SetContent(f.content);
    return f;
}

TEST_F(Toolkit, SizeFitterGrowsTheScrollViewContent) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    ScrollFixture f = MakeScrollView(canvas, 6);
    app.Step(1, 1.0f / 60);
    EXPECT_FLOAT_EQ(f.content->rect().height, 300);
    EXPECT_NEAR(f.scroll->verticalNormalizedPosition(), 1, 1e-4);  // at the top
    // Rows added later grow it on the next frame, without anyone marking it.
    for (int i = 0; i < 2; ++i) {
        GameObject* row = GameObject::CreateUi("Extra");
        row->transform()->SetParent(f.contentGo->transform(), false);
        row->AddComponent<LayoutElement>()->SetPreferredHeight(50);
    }
    app.Step(1, 1.0f / 60);
    EXPECT_FLOAT_EQ(f.content->rect().height, 400);
    // A hidden row shrinks it again.
    f.content->GetChild(0)->gameObject()->SetActive(false);
    app.Step(1, 1.0f / 60);
    EXPECT_FLOAT_EQ(f.content->rect().height, 350);
}

TEST_F(Toolkit, ClampedScrollViewDraggedPastItsEnds) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    ScrollFixture f = MakeScrollView(canvas, 8);  // 400 high in a 200 view
    f.scroll->movementType = ScrollRect::MovementType::Clamped;
    app.Step(2, 1.0f / 60);
    ASSERT_FLOAT_EQ(f.content->rect().height, 400);

    // Dragging the content up by far more than it has: it stops at its bottom edge.
    Gesture({{200, 150}, {200, 200}, {200, 400}, {200, 700}});
    app.Step(30, 1.0f / 60);
    EXPECT_NEAR(f.content->anchoredPosition().y, 200, 0.01);
    EXPECT_NEAR(f.scroll->verticalNormalizedPosition(), 0, 1e-4);
    // And down past its top: it stops at the top.
    Gesture({{200, 250}, {200, 200}, {200, 0}, {200, -400}});
    app.Step(30, 1.0f / 60);
    EXPECT_NEAR(f.content->anchoredPosition().y, 0, 0.01);
    EXPECT_NEAR(f.scroll->verticalNormalizedPosition(), 1, 1e-4);

    // Elastic: past the end while dragging, back at the end once released.
    f.scroll->movementType = ScrollRect::MovementType::Elastic;
    Touch(TouchPhase::Began, {200, 250});
    Touch(TouchPhase::Moved, {200, 200});
    Touch(TouchPhase::Moved, {200, 100});
    EXPECT_LT(f.content->anchoredPosition().y, 0);
    Touch(TouchPhase::Ended, {200, 100});
    app.Step(120, 1.0f / 60);
    EXPECT_NEAR(f.content->anchoredPosition().y, 0, 0.5);

    // Rows clipped away by a mask on the view take no hits; visible ones do. At the top the
    // view (y 100..300) shows rows 0 to 3; row 4 lies below it, at y 50..100.
    auto* first = f.content->GetChild(0)->gameObject()->AddComponent<Image>();
    auto* hidden = f.content->GetChild(4)->gameObject()->AddComponent<Image>();
    app.Step(1, 1.0f / 60);
    EXPECT_EQ(EventSystem::RaycastAll({200, 75}).front().graphic, hidden);
    f.view->AddComponent<RectMask2D>();
    EXPECT_TRUE(EventSystem::RaycastAll({200, 75}).empty());
    EXPECT_EQ(EventSystem::RaycastAll({200, 275}).front().graphic, first);

    // Setting the position in code, and stopping the movement.
    f.scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(f.content->anchoredPosition().y, 100, 0.01);
    f.scroll->SetVelocity({0, 500});
    f.scroll->StopMovement();
    app.Step(5, 1.0f / 60);
    EXPECT_NEAR(f.content->anchoredPosition().y, 100, 0.01);
}

TEST_F(Toolkit, InputFieldFocusTypingAndEndOfEditing) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    GameObject* fieldGo = MakeImage("Name", canvas, {0, 100}, {200, 50});
    auto* field = fieldGo->AddComponent<InputField>();
    GameObject* shownGo = MakeImage("Text", fieldGo, {0, 0}, {200, 50});
    Object::DestroyImmediate(shownGo->GetComponent<Image>());
    auto* shown = shownGo->AddComponent<Text>();
    shown->SetRaycastTarget(false);
    GameObject* hintGo = MakeImage("Placeholder", fieldGo, {0, 0}, {200, 50});
    hintGo->GetComponent<Image>()->SetRaycastTarget(false);
    field->SetTextComponent(shown);
    field->SetPlaceholder(hintGo->GetComponent<Image>());
    field->SetCharacterLimit(4);
    std::vector<std::string> ended;
    field->onEndEdit().AddListener([&](const std::string& text) { ended.push_back(text); });
    app.Step(1, 1.0f / 60);
    EXPECT_TRUE(hintGo->activeSelf());

    InputField::SendTextInput("lost");  // nobody has the focus
    Gesture({{200, 300}});
    ASSERT_EQ(InputField::focused(), field);
    InputField::SendTextInput("中文ab");
    InputField::SendTextInput("cd");  // over the limit of 4 characters
    EXPECT_EQ(field->text(), "中文ab");
    EXPECT_EQ(shown->text(), "中文ab");
    EXPECT_FALSE(hintGo->activeSelf());
    Input::InjectKey(KeyCode::Backspace, true);
    app.Step(1, 1.0f / 60);
    Input::InjectKey(KeyCode::Backspace, false);
    Input::InjectKey(KeyCode::Return, true);
    app.Step(1, 1.0f / 60);
    Input::InjectKey(KeyCode::Return, false);
    EXPECT_EQ(field->text(), "中文a");
    EXPECT_EQ(ended, (std::vector<std::string>{"中文a"}));
    EXPECT_EQ(InputField::focused(), nullptr);

    // Pressing somewhere else ends editing too; a password shows stars.
    Gesture({{200, 300}});
    field->contentType = InputField::ContentType::Password;
    field->SetText("");
    InputField::SendTextInput("pw");
    EXPECT_EQ(shown->text(), "**");
    Gesture({{200, 50}});
    EXPECT_EQ(InputField::focused(), nullptr);
    EXPECT_EQ(ended.back(), "pw");
}

TEST_F(Toolkit, ScrollbarValueHandleDragAndItsScrollView) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    // A vertical bar at the right of the screen, 20 wide and 200 high (y 100..300).
    GameObject* barGo = MakeImage("Bar", canvas, {190, 0}, {20, 200});
    auto* bar = barGo->AddComponent<Scrollbar>();
    GameObject* handle = MakeImage("Handle", barGo, {0, 0}, {0, 0});
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    bar->SetHandleRect(handle->EnsureRectTransform());
    bar->SetSize(0.25f);
    std::vector<float> values;
    bar->onValueChanged().AddListener([&](float v) { values.push_back(v); });
    bar->SetValue(0.5f);
    bar->SetValue(0.5f);  // no change, no call
    bar->SetValue(7);     // clamped
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(handle->EnsureRectTransform()->anchorMin().y, 0.75f);
    EXPECT_FLOAT_EQ(handle->EnsureRectTransform()->anchorMax().y, 1.0f);
    app.Step(1, 1.0f / 60);

    // Dragging on the bar to its lower end brings the value to 0.
    Gesture({{390, 290}, {390, 250}, {390, 110}, {390, 90}});
    EXPECT_FLOAT_EQ(bar->value(), 0);

    // Bound to a scroll view: the bar shows and sets the view's position.
    ScrollFixture f = MakeScrollView(canvas, 8);
    f.scroll->SetVerticalScrollbar(bar);
    app.Step(2, 1.0f / 60);
    EXPECT_FLOAT_EQ(bar->value(), 1);    // the view starts at the top
    EXPECT_FLOAT_EQ(bar->size(), 0.5f);  // 200 of 400 shown
    bar->SetValue(0);
    EXPECT_NEAR(f.content->anchoredPosition().y, 200, 0.01);
    EXPECT_NEAR(f.scroll->verticalNormalizedPosition(), 0, 1e-4);
}

// Counts the blocker steps, as a subclass that adds its own behaviour to them would.
class CountingDropdown : public Dropdown {
public:
    int created = 0, destroyed = 0;

protected:
    GameObject* CreateBlocker(Canvas* rootCanvas) override {
        ++created;
        return Dropdown::CreateBlocker(rootCanvas);
    }
    void DestroyBlocker(GameObject* blocker) override {
        ++destroyed;
        Dropdown::DestroyBlocker(blocker);
    }
};

TEST_F(Toolkit, DropdownShowsItsListAboveEverythingAndChoosesAnOption) {
    GameObject* canvas = MakeCanvas("Canvas", 0);
    GameObject* dropGo = MakeImage("Choice", canvas, {0, 100}, {160, 30});
    auto* dropdown = dropGo->AddComponent<CountingDropdown>();
    GameObject* captionGo = GameObject::CreateUi("Label");
    captionGo->transform()->SetParent(dropGo->transform(), false);
    auto* caption = captionGo->AddComponent<Text>();
    caption->SetRaycastTarget(false);
    // Template: a 150-high panel under the dropdown, its content stacking 30-high items.
    GameObject* templ = MakeImage("Template", dropGo, {0, 0}, {0, 150});
    auto* templRect = templ->EnsureRectTransform();
    templRect->SetAnchorMin({0, 0});
    templRect->SetAnchorMax({1, 0});
    templRect->SetPivot({0.5f, 1});
    GameObject* content = MakeImage("Content", templ, {0, 0}, {0, 0});
    content->EnsureRectTransform()->SetAnchorMin({0, 0});
    content->EnsureRectTransform()->SetAnchorMax({1, 1});
    content->AddComponent<VerticalLayoutGroup>()->SetChildForceExpand(true, false);
    GameObject* item = MakeImage("Item", content, {0, 0}, {0, 30});
    item->AddComponent<LayoutElement>()->SetPreferredHeight(30);
    GameObject* itemLabel = GameObject::CreateUi("Item Label");
    itemLabel->transform()->SetParent(item->transform(), false);
    dropdown->SetItemText(itemLabel->AddComponent<Text>());
    dropdown->SetTemplate(templRect);
    dropdown->SetCaptionText(caption);
    dropdown->AddOptions(std::vector<std::string>{"一", "二", "三"});
    std::vector<int> changes;
    dropdown->onValueChanged().AddListener([&](int v) { changes.push_back(v); });
    // Something of a higher canvas where the list will be.
    GameObject* over = MakeCanvas("Over", 100);
    MakeImage("Cover", over, {0, -60}, {400, 260});  // y 10..270
    app.Step(1, 1.0f / 60);
    EXPECT_EQ(caption->text(), "一");

    Gesture({{200, 300}});
    ASSERT_TRUE(dropdown->IsExpanded());
    GameObject* list = dropdown->dropdownList();
    EXPECT_EQ(list->name(), "Dropdown List");
    EXPECT_EQ(list->GetComponent<Canvas>()->sortingOrder(), Dropdown::kListSortingOrder);
    ASSERT_NE(dropdown->blocker(), nullptr);
    EXPECT_EQ(dropdown->blocker()->transform()->parent(), canvas->transform());
    EXPECT_EQ(dropdown->blocker()->GetComponent<Canvas>()->sortingOrder(),
              Dropdown::kListSortingOrder - 1);
    EXPECT_EQ(dropdown->created, 1);
    Transform* listContent = list->transform()->Find("Content");
    ASSERT_NE(listContent, nullptr);
    ASSERT_EQ(listContent->childCount(), 3);
    EXPECT_EQ(
        listContent->GetChild(2)->Find("Item Label")->gameObject()->GetComponent<Text>()->text(),
        "三");
    EXPECT_FALSE(templ->activeSelf());

    // The third item lies 60..90 below the dropdown's lower edge (y 285), above "Cover".
    Gesture({{200, 210}});
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(changes, (std::vector<int>{2}));
    EXPECT_EQ(caption->text(), "三");
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->destroyed, 1);
    EXPECT_EQ(GameObject::Find("Dropdown List"), nullptr);

    // A press outside the list lands on the blocker: hidden, nothing chosen.
    Gesture({{200, 300}});
    ASSERT_TRUE(dropdown->IsExpanded());
    Gesture({{20, 20}});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(dropdown->created, 2);
    EXPECT_EQ(dropdown->destroyed, 2);
}

}  // namespace
