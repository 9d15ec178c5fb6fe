// Materials, cameras, renderers, particle systems, skeleton graphics and the gyroscope.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Gyroscope.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/SkeletonGraphic.h"

namespace {

using namespace engine;

TEST(Models, MaterialsShadersAndOneInstancePerRenderer) {
    App app;
    EXPECT_TRUE(Shader::Find("Frame/UI/Grey")->isSupported());
    // An unknown name gives a shader object that reports itself unsupported, and the same one on
    // each lookup. Only the empty name gives null, so callers cannot use a null check to detect a
    // missing shader.
    EXPECT_FALSE(Shader::Find("Custom/Missing")->isSupported());
    EXPECT_EQ(Shader::Find("Custom/Missing"), Shader::Find("Custom/Missing"));
    EXPECT_EQ(Shader::Find(""), nullptr);

    auto shared = std::make_shared<Material>(Shader::Find("Frame/Effect/UVAnimation"));
    shared->name = "Scroll";
    shared->SetColor("_TintColor", {1, 0, 0, 1});
    shared->SetFloat("_blurSize", 0.5f);
    EXPECT_EQ(shared->GetColor("_TintColor"), (Color{1, 0, 0, 1}));
    // A colour that was not set reads as white.
    EXPECT_EQ(shared->GetColor("_Unknown"), Color::White());
    EXPECT_FLOAT_EQ(shared->GetFloat("_blurSize"), 0.5f);
    EXPECT_TRUE(shared->HasProperty("_blurSize"));
    // Captures the warnings of the two writes below. A refused write keeps the old value: 0.5 for
    // the float and (0, 0) for the offset.
    LogCapture capture;
    shared->SetFloat("_blurSize", std::numeric_limits<float>::quiet_NaN());
    shared->SetMainTextureOffset({std::numeric_limits<float>::infinity(), 0});
    EXPECT_FLOAT_EQ(shared->GetFloat("_blurSize"), 0.5f);
    EXPECT_EQ(shared->mainTextureOffset(), (Vector2{0, 0}));
    EXPECT_TRUE(capture.Contains(LogSeverity::Warning, "refused a NaN or infinite value"));

    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    auto* ra = a->AddComponent<MeshRenderer>();
    auto* rb = b->AddComponent<MeshRenderer>();
    ra->SetSharedMaterial(shared);
    rb->SetSharedMaterial(shared);
    // The first material() call copies the shared material for this renderer, adds " (Instance)"
    // to the name and keeps the shader. Changing the copy must not reach the other renderer, which
    // still uses the shared one.
    const auto instance = ra->material();
    EXPECT_NE(instance, shared);
    EXPECT_EQ(ra->material(), instance);  // kept from then on
    EXPECT_EQ(instance->name, "Scroll (Instance)");
    instance->SetMainTextureOffset({0.5f, 0});
    EXPECT_EQ(rb->sharedMaterial()->mainTextureOffset(), (Vector2{0, 0}));
    EXPECT_EQ(instance->shaderName(), "Frame/Effect/UVAnimation");
}

TEST(Models, CameraProjectionViewportAndFrustum) {
    App app;
    // Fixes the aspect ratio at 2, on which the horizontal figures below depend.
    Screen::SetResolution(400, 200);
    GameObject* go = GameObject::Create("Main Camera");
    go->SetTag("MainCamera");
    auto* camera = go->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), camera);
    camera->SetFieldOfView(90);
    // Straight ahead is the centre; at distance 10 the view is 20 high and 40 wide.
    const Vector3 centre = camera->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 200, 1e-3);
    EXPECT_NEAR(centre.y, 100, 1e-3);
    EXPECT_NEAR(centre.z, 10, 1e-3);
    // With a 90 degree vertical view, half the height at distance 10 is 10 * tan(45) = 10 and half
    // the width is 20, so this point is the top right corner. ScreenToWorldPoint then goes the
    // other way, taking z as the distance from the camera.
    const Vector3 corner = camera->WorldToViewportPoint({20, 10, 10});
    EXPECT_NEAR(corner.x, 1, 1e-4);
    EXPECT_NEAR(corner.y, 1, 1e-4);
    const Vector3 back = camera->ScreenToWorldPoint({400, 200, 10});
    EXPECT_NEAR(back.x, 20, 1e-3);
    EXPECT_NEAR(back.y, 10, 1e-3);

    // Moved and turned to look down -x.
    go->transform()->SetPosition({5, 0, 0});
    go->transform()->SetEulerAngles({0, -90, 0});
    // The camera stands at x = 5, so a point at x = -5 is 10 ahead of it and in the centre.
    EXPECT_NEAR(camera->WorldToViewportPoint({-5, 0, 0}).x, 0.5f, 1e-4);
    EXPECT_NEAR(camera->WorldToViewportPoint({-5, 0, 0}).z, 10, 1e-3);
    const auto planes = camera->CalculateFrustumPlanes();
    // The boxes fail one plane group each: x = 15 lies 10 behind the camera, z = 40 is well
    // outside the half width of 20 at that distance, and x = -2000 is 2005 ahead.
    EXPECT_TRUE(Camera::TestPlanesAABB(planes, {{-5, 0, 0}, {1, 1, 1}}));
    EXPECT_FALSE(Camera::TestPlanesAABB(planes, {{15, 0, 0}, {1, 1, 1}}));     // behind
    EXPECT_FALSE(Camera::TestPlanesAABB(planes, {{-5, 0, 40}, {1, 1, 1}}));    // far aside
    EXPECT_FALSE(Camera::TestPlanesAABB(planes, {{-2000, 0, 0}, {1, 1, 1}}));  // past far

    // Orthographic, on half of a target texture.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->SetRect({0.5f, 0, 0.5f, 1});
    // The viewport is now measured on the texture and not on the screen: the right half of 100 x
    // 50 is 50 x 50 pixels, starting at x = 50. The point is level with the camera sideways,
    // giving 50 + 25 = 75, and 5 above it, which is the whole orthographic half height.
    camera->SetTargetTexture(RenderTexture::Create(100, 50));
    const Vector3 p = camera->WorldToScreenPoint({-10, 5, 0});
    EXPECT_NEAR(p.x, 75, 1e-3);  // centre of the right half of 100
    EXPECT_NEAR(p.y, 50, 1e-3);  // the top edge
    // Camera::main() skips a camera whose object is inactive, even though the tag is still set.
    go->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(Models, ParticleColoursSkeletonEventsAndTheGyroscope) {
    App app;
    Gradient gradient;
    // Colour and alpha have separate keys. Both colour keys have alpha 1, so the 0.5 in the middle
    // comes from the alpha keys.
    gradient.colorKeys = {{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}};
    gradient.alphaKeys = {{1, 0}, {0, 1}};
    const Color middle = gradient.Evaluate(0.5f);
    EXPECT_NEAR(middle.r, 0.5f, 1e-4);
    EXPECT_NEAR(middle.b, 0.5f, 1e-4);
    EXPECT_NEAR(middle.a, 0.5f, 1e-4);

    GameObject* root = GameObject::Create("Fx");
    GameObject* child = GameObject::Create("Spark");
    child->transform()->SetParent(root->transform());
    auto* system = root->AddComponent<ParticleSystem>();
    auto* spark = child->AddComponent<ParticleSystem>();
    system->playOnAwake = false;
    spark->playOnAwake = false;
    system->SetStartColor(MinMaxGradient(gradient));
    EXPECT_EQ(system->startColor().mode, MinMaxGradient::Mode::Gradient);
    // The NaN colour is refused as a whole, so the gradient set before it stays in place.
    system->SetStartColor(MinMaxGradient(Color{std::nanf(""), 0, 0, 1}));
    EXPECT_EQ(system->startColor().mode, MinMaxGradient::Mode::Gradient);
    // Playing the parent must also start the system on its child object.
    system->Play();
    EXPECT_TRUE(system->isPlaying());
    EXPECT_TRUE(spark->isPlaying());

    auto* skeleton = GameObject::CreateUi("Hero")->AddComponent<SkeletonGraphic>();
    std::vector<std::string> events;
    skeleton->onEvent().AddListener([&](const std::string& e) { events.push_back(e); });
    skeleton->FireEvent("hit");
    skeleton->FireEvent("end");
    EXPECT_EQ(events, (std::vector<std::string>{"hit", "end"}));
    EXPECT_EQ(skeleton->GetMesh().vertexCount(), 0);

    // The gyroscope's state is static and outlives the App, so it is reset before use and again at
    // the end.
    Gyroscope::Reset();
    // An attitude set while the gyroscope is off is stored but reads as identity. Enabling it
    // brings out the 20 degrees without a second SetAttitude.
    Gyroscope::SetAttitude(Quaternion::Euler(10, 20, 0));
    EXPECT_EQ(Gyroscope::attitude(), Quaternion::identity());  // off
    Gyroscope::SetEnabled(true);
    EXPECT_NEAR(Gyroscope::attitude().EulerAngles().y, 20, 1e-3);
    Gyroscope::Reset();
}

}  // namespace
