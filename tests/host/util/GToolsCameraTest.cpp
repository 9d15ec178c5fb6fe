// GTools' camera and shader tools: a camera at the origin looking along +z (60 degrees of view,
// a square 200 x 200 screen, so the view at distance 10 is about 5.77 wide on each side).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/World.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshRenderer.h"
#include "host/logging/_l.h"
#include "host/util/GTools.h"

namespace {

using engine::Bounds;
using engine::Vector3;
using host::GTools;

// The fixture holds a plain pointer to a camera that belongs to its GameObject. TearDown destroys
// the whole world, so the pointer is good only within one test, and the next SetUp makes a new
// one.
class GToolsCamera : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetResolution(200, 200);
        engine::GameObject* eye = engine::GameObject::Create("Eye");
        // transformWorldPosToScreenPos takes no camera and depends on this tag: the canvas test
        // changes it and then gets the "no main camera" warning.
        eye->SetTag("MainCamera");
        camera = eye->AddComponent<engine::Camera>();
    }
    void TearDown() override { engine::World::DestroyAll(); }
    engine::Camera* camera = nullptr;
};

TEST_F(GToolsCamera, ViewTestsUseTheViewportAndTheFrustum) {
    struct Point {
        Vector3 p;
        bool inView;
    };
    // Half the view at depth 10 is 10 * tan(30°) = 5.77, so x = 5 and y = 4 are in view while x =
    // 7 is not.
    const Point points[] = {
        {{0, 0, 10}, true},   {{5, 4, 10}, true}, {{7, 0, 10}, false},  // beside the view
        {{0, 0, -10}, true},   // behind the camera: depth is not tested
        {{0, 0, 5000}, true},  // nor the far plane
    };
    for (const Point& c : points)
        EXPECT_EQ(GTools::isInCameraView(camera, c.p), c.inView) << c.p.x << "," << c.p.z;
    EXPECT_FALSE(GTools::isInCameraView(nullptr, {0, 0, 10}));

    struct Box {
        Bounds b;
        bool seen;
    };
    // Unlike the point test, this one also respects the near and far planes. In the second row the
    // centre, x = 8, lies beyond the 5.77 edge and only the box's near side is in view, so testing
    // centres alone would fail here.
    const Box boxes[] = {
        {{{0, 0, 10}, {1, 1, 1}}, true},
        {{{8, 0, 10}, {6, 1, 1}}, true},  // reaches into the view from the side
        {{{9, 0, 10}, {2, 1, 1}}, false},
        {{{0, 0, -10}, {1, 1, 1}}, false},   // behind
        {{{0, 0, 2000}, {1, 1, 1}}, false},  // beyond the far plane
        {{{0, 0, 0}, {1, 1, 1}}, true},      // around the camera, through the near plane
    };
    for (const Box& c : boxes)
        EXPECT_EQ(GTools::IsBoundsInCameraSight(camera, c.b), c.seen)
            << c.b.center.x << "," << c.b.center.z;
    EXPECT_FALSE(GTools::IsBoundsInCameraSight(nullptr, boxes[0].b));
}

TEST_F(GToolsCamera, WorldPositionsRelativeToTheCanvasCentre) {
    engine::GameObject* ui = engine::GameObject::CreateUi("Canvas");
    ui->EnsureRectTransform()->SetSizeDelta({750, 1334});
    // The expected values are shares of the canvas, measured from its centre. Half of halfView is
    // a quarter of the view's width, so 750 / 4 = 187.5; a full halfView downwards is the bottom
    // edge, -1334 / 2 = -667. The screen is square and the canvas is not, so the two axes scale
    // separately.
    const float halfView = 10 * std::tan(30.0f * 3.14159265f / 180);
    struct Case {
        Vector3 world;
        engine::Vector2 expected;
    };
    for (const Case& c : {Case{{0, 0, 10}, {0, 0}}, Case{{halfView / 2, 0, 10}, {187.5f, 0}},
                          Case{{0, -halfView, 10}, {0, -667}}}) {
        const engine::Vector2 p = GTools::transformWorldPosToScreenPos(c.world, ui->transform());
        EXPECT_NEAR(p.x, c.expected.x, 0.1f);
        EXPECT_NEAR(p.y, c.expected.y, 0.1f);
    }
    // Without a main camera, or a rectangle, the answer is zero with a warning.
    host::_l::isPrint = true;
    engine::LogCapture log;
    // The camera still has its tag here, so the missing rectangle is the only reason for the zero.
    engine::GameObject* plain = engine::GameObject::Create("Plain");
    EXPECT_EQ(GTools::transformWorldPosToScreenPos({1, 1, 10}, plain->transform()),
              (engine::Vector2{0, 0}));
    // The camera stays alive and only loses its tag, while the canvas keeps its rectangle, so this
    // call fails on the camera alone.
    camera->gameObject()->SetTag("Untagged");
    EXPECT_EQ(GTools::transformWorldPosToScreenPos({1, 1, 10}, ui->transform()),
              (engine::Vector2{0, 0}));
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "no main camera"));
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "no canvas rectangle"));
    // The flag is static and outlives the test, so it is switched back for the tests that follow.
    host::_l::isPrint = false;
}

TEST_F(GToolsCamera, ResetShaderLooksEveryRendererMaterialUpAgain) {
    const auto registered = engine::Shader::Find("Frame/UI/Grey");
    // A stray shader has the registered one's name but is a separate object, so the comparisons
    // below hold only if the material's shader was really replaced.
    auto stray = [] { return std::make_shared<engine::Shader>("Frame/UI/Grey", false); };

    engine::Material loose(stray());
    GTools::ResetShader(&loose);
    EXPECT_EQ(loose.shader(), registered);

    engine::GameObject* root = engine::GameObject::Create("Root");
    engine::GameObject* child = engine::GameObject::Create("Child");
    child->transform()->SetParent(root->transform(), false);
    // An inactive child must be reached too: r2 sits on it and is expected to get the registered
    // shader.
    child->SetActive(false);
    auto* r1 = root->AddComponent<engine::MeshRenderer>();
    auto* r2 = child->AddComponent<engine::MeshRenderer>();
    child->AddComponent<engine::MeshRenderer>();  // no material: left alone
    r1->SetSharedMaterial(std::make_shared<engine::Material>(stray()));
    r2->SetSharedMaterial(std::make_shared<engine::Material>(stray()));
    GTools::ResetShader(root);
    EXPECT_EQ(r1->sharedMaterial()->shader(), registered);
    EXPECT_EQ(r2->sharedMaterial()->shader(), registered);
    EXPECT_TRUE(r2->sharedMaterial()->shader()->isSupported());
    // The casts choose the overload, since a bare nullptr would fit both pointer types. Both calls
    // must simply return.
    GTools::ResetShader(static_cast<engine::GameObject*>(nullptr));
    GTools::ResetShader(static_cast<engine::Material*>(nullptr));
}

}  // namespace
