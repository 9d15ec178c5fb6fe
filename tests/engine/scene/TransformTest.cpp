/*
 * Checks the transform mathematics against values worked out by hand: Euler angles to quaternions
 * and back, world poses under a parent, rectangle layout, and the refusal of NaN and infinity.
 * ExpectNear compares vectors within a small tolerance. The tests that use GameObjects first
 * create a local App, and they build on their own earlier steps, so moving a call changes the
 * numbers expected after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Quaternion.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

// Compares plain numbers with an absolute tolerance and knows nothing of angles: 359.999 against 0
// fails, although the directions almost agree.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The order matters for {0, 90, 90}: z first takes (1,0,0) to (0,1,0), which the y turn leaves
// alone, while y first would end at (0,0,-1).
TEST(Transform, EulerAnglesRoundTripThroughTheQuaternion) {
    // Z first, then X, then Y; angles come back in [0, 360).
    const Vector3 cases[] = {{0, 0, 0},    {30, 0, 0},  {0, 45, 0}, {0, 0, 270},
                             {10, 20, 30}, {-30, 0, 0}, {0, 0, -90}};
    for (Vector3 euler : cases) {
        const Vector3 back = Quaternion::Euler(euler).EulerAngles();
        // Adding 360 before fmod brings negative input into range: -30 becomes 330, and 270
        // becomes 630 and then 270 again.
        const Vector3 expected{std::fmod(euler.x + 360.0f, 360.0f),
                               std::fmod(euler.y + 360.0f, 360.0f),
                               std::fmod(euler.z + 360.0f, 360.0f)};
        ExpectNear(back, expected);
    }
    // Order: z turns x to y, then y turns the result about the world y axis.
    ExpectNear(Quaternion::Euler({0, 90, 90}) * Vector3{1, 0, 0}, {0, 1, 0});
    ExpectNear(Quaternion::Euler({0, 90, 0}) * Vector3{0, 0, 1}, {1, 0, 0});
}

TEST(Transform, WorldPoseAxesLookAtAndRotate) {
    engine::App app;
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(parent->transform(), false);
    // The parent moves after the child was attached, so the child's world values below must follow
    // later changes too.
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetLocalEulerAngles({0, 0, 90});
    parent->transform()->SetLocalScale({2, 2, 2});
    child->transform()->SetLocalPosition({1, 0, 0});
    ExpectNear(child->transform()->position(), {10, 2, 0});
    // The axes keep length 1 despite the parent's scale of 2; only the rotation affects them.
    ExpectNear(child->transform()->right(), {0, 1, 0});
    ExpectNear(child->transform()->up(), {-1, 0, 0});

    // Re-parenting keeps the world pose, or the local values.
    child->transform()->SetParent(nullptr, true);
    ExpectNear(child->transform()->position(), {10, 2, 0});
    ExpectNear(child->transform()->localEulerAngles(), {0, 0, 90});
    ExpectNear(child->transform()->localScale(), {2, 2, 2});
    child->transform()->SetParent(parent->transform(), false);
    ExpectNear(child->transform()->localPosition(), {10, 2, 0});

    GameObject* eye = GameObject::Create("Eye");
    // The argument is a point to face, not a direction: from the origin, (0,0,-5) gives the unit
    // vector (0,0,-1).
    eye->transform()->LookAt(Vector3{0, 0, -5});
    ExpectNear(eye->transform()->forward(), {0, 0, -1});
    ExpectNear(eye->transform()->up(), {0, 1, 0});
    eye->transform()->SetRotation(Quaternion::identity());
    eye->transform()->Rotate({0, 90, 0});
    ExpectNear(eye->transform()->forward(), {1, 0, 0});
    // World space makes the difference here: a turn about the object's own z axis, its forward
    // axis, would leave forward at (1,0,0).
    eye->transform()->Rotate({0, 0, 90}, engine::Transform::Space::World);
    ExpectNear(eye->transform()->forward(), {0, 1, 0});
}

TEST(Transform, RectanglesKeepTheirAnchorsAndGiveCorners) {
    engine::App app;
    GameObject* panel = GameObject::CreateUi("Panel");
    auto* panelRect = panel->EnsureRectTransform();
    panelRect->SetSizeDelta({200, 100});
    GameObject* item = GameObject::CreateUi("Item");
    auto* rect = item->EnsureRectTransform();
    rect->SetParent(panelRect, false);
    rect->SetAnchorMin({0, 1});  // pinned to the top-left corner
    rect->SetAnchorMax({0, 1});
    rect->SetPivot({0, 1});
    rect->SetSizeDelta({20, 10});
    rect->SetAnchoredPosition({5, -5});
    auto corners = rect->GetWorldCorners();
    // The panel's top-left corner is (-100,50). The offset (5,-5) puts the item's top-left pivot
    // at (-95,45), and its height of 10 puts the lower edge at 35.
    ExpectNear(corners[0], {-95, 35, 0});  // lower-left
    ExpectNear(corners[2], {-75, 45, 0});  // upper-right
    // The parent grows: the item stays at its top-left corner.
    panelRect->SetSizeDelta({400, 300});
    corners = rect->GetWorldCorners();
    // The corner moves to (-200,150), and the same offset gives (-195,145). Index 1 is the
    // upper-left corner.
    ExpectNear(corners[1], {-195, 145, 0});

    // Offsets move one corner and keep the other.
    rect->SetOffsetMax({45, -5});
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, 40);
    ExpectNear(rect->GetWorldCorners()[0], {-195, 135, 0});

    // Stretching anchors follow the parent's size.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({-20, -20});
    // The anchors now span the full width of 400, and the sizeDelta of -20 leaves 380.
    EXPECT_FLOAT_EQ(rect->rect().width, 380);
}

TEST(Transform, NonFiniteValuesAreRefusedWithAWarning) {
    engine::App app;
    GameObject* item = GameObject::CreateUi("Item");
    auto* rect = item->EnsureRectTransform();
    // Sets values other than zero first, so a refused call can be told from one that reset the
    // position.
    rect->SetAnchoredPosition({3, 4});
    engine::LogCapture capture;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rect->SetAnchoredPosition({nan, 0});
    rect->SetSizeDelta({inf, 1});
    rect->SetLocalScale({1, nan, 1});
    rect->SetLocalEulerAngles({0, inf, 0});
    // One bad component rejects the whole value: y stays 4 and does not take the valid 0 passed
    // along with the NaN.
    EXPECT_EQ(rect->anchoredPosition(), (engine::Vector2{3, 4}));
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{100, 100}));
    EXPECT_EQ(rect->localScale(), Vector3::One());
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "SetSizeDelta: refused a NaN"));
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Warning, "SetLocalEulerAngles"));
}

}  // namespace
