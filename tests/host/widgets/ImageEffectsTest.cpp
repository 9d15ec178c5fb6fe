// The image and colour effects: dark and grey groups, the circle image and its touch test, the
// blur image effect and the texture scrolling.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "host/widgets/CircleUIImage.h"
#include "host/widgets/GaussianBlur.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UIGroupGrey.h"
#include "host/widgets/UVAnimation.h"
#include "host/widgets/WidgetFixture.h"

namespace {

using engine::Color;
using host::CircleUIImage;

// The comparison goes channel by channel with a margin of 1e-5, because the halved and weighted
// colours come out of float arithmetic. The checks do not abort the test, so one wrong colour
// still lets the later ones report, each under its own label.
void ExpectColor(Color actual, Color expected, const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// The sprite's rect covers the whole 8 x 8 texture. The tests use it where having a sprite
// matters, not what the sprite looks like.
std::shared_ptr<const engine::Sprite> WhiteSprite() {
    auto texture = engine::Texture2D::Create(8, 8);
    return engine::Sprite::Create(texture, {0, 0, 8, 8});
}

class ImageEffectsTest : public testing_support::WidgetFixture {};

TEST_F(ImageEffectsTest, DarkGroupHalvesRecordedColoursMakesThemOpaqueAndRestoresThem) {
    auto* group = Child(canvas_, {0, 0}, {200, 200}, "group");
    // Three different channels and a half-transparent alpha keep the two effects apart: halving
    // turns 1, 0.8, 0.6 into 0.5, 0.4, 0.3, while the alpha goes up from 0.5 to 1.
    const Color half{1, 0.8f, 0.6f, 0.5f};
    auto* image = Child(group, {0, 0}, {50, 50}, "image")->AddComponent<engine::Image>();
    image->SetColor(half);
    auto* textObject = Child(group, {0, 60}, {100, 30}, "text");
    auto* text = textObject->AddComponent<engine::Text>();
    text->SetColor({0.4f, 0.4f, 0.4f, 1});
    auto* outline = textObject->AddComponent<engine::Outline>();
    outline->SetEffectColor({1, 1, 1, 0.5f});
    auto* shadow = textObject->AddComponent<engine::Shadow>();
    shadow->SetEffectColor({0, 0, 1, 0.25f});
    auto* particles = Child(group, {0, 0}, {1, 1}, "fx")->AddComponent<engine::ParticleSystem>();
    particles->SetStartColor(Color{0.2f, 0.4f, 1, 0.8f});
    // This image exists while the group records its children but is destroyed before the group
    // goes dark, so the recorded entry then refers to a dead object.
    auto* gone = Child(group, {0, 0}, {1, 1}, "gone")->AddComponent<engine::Image>();

    auto* dark = group->AddComponent<host::UIGroupDark>();  // records at creation
    EXPECT_TRUE(dark->isInited);
    EXPECT_EQ(dark->outlineColorMap.size(), 1u);
    EXPECT_EQ(dark->shadowColorMap.size(), 1u);  // the outline is not also a shadow here
    // Added after the recording, this image has no stored colour. It must stay as it is, since
    // nothing could restore it.
    auto* later = Child(group, {0, 0}, {10, 10}, "later")->AddComponent<engine::Image>();
    later->SetColor(half);
    // The immediate form matters: the object has to be gone before SetGroupDark runs, with no
    // frame stepped in between.
    engine::Object::DestroyImmediate(gone->gameObject());

    dark->SetGroupDark();
    ExpectColor(image->color(), {0.5f, 0.4f, 0.3f, 1}, "image dark");
    ExpectColor(text->color(), {0.2f, 0.2f, 0.2f, 1}, "text dark");
    ExpectColor(outline->effectColor(), {0.5f, 0.5f, 0.5f, 1}, "outline dark");
    ExpectColor(shadow->effectColor(), {0, 0, 0.5f, 1}, "shadow dark");
    ExpectColor(particles->startColor().color, {0.1f, 0.2f, 0.5f, 1}, "particles dark");
    ExpectColor(later->color(), half, "added later");

    // The original alphas 0.5, 0.25 and 0.8 were all overwritten with 1, so they can only come
    // back from the recorded colours, not from doubling the dark ones.
    dark->SetGroupNormal();
    ExpectColor(image->color(), half, "image restored");
    ExpectColor(text->color(), {0.4f, 0.4f, 0.4f, 1}, "text restored");
    ExpectColor(outline->effectColor(), {1, 1, 1, 0.5f}, "outline restored");
    ExpectColor(shadow->effectColor(), {0, 0, 1, 0.25f}, "shadow restored");
    ExpectColor(particles->startColor().color, {0.2f, 0.4f, 1, 0.8f}, "particles restored");
}

TEST_F(ImageEffectsTest, GreyGroupGreysTextsAndGivesImagesTheGreyMaterialUntilRestored) {
    auto* group = Child(canvas_, {0, 0}, {200, 200}, "button");
    // The image sits on the group's own object, which shows that the group covers itself as well
    // as its children.
    auto* image = group->AddComponent<engine::Image>();
    auto* text = Child(group, {0, 0}, {100, 30}, "label")->AddComponent<engine::Text>();
    text->SetColor({1, 0, 0, 0.5f});
    // The label already has its colour at this point, while the text below does not exist yet.
    // That order decides which of the two is recorded.
    auto* grey = group->AddComponent<host::UIGroupGrey>();
    auto* later = Child(group, {0, 0}, {100, 30}, "later")->AddComponent<engine::Text>();
    later->SetColor({1, 0, 0, 1});

    grey->SetGroupGrey();
    // Pure red has only its red weight to give: 1 x 0.299 goes into all three channels. The alpha
    // of 0.5 becomes 1.
    ExpectColor(text->color(), {0.299f, 0.299f, 0.299f, 1}, "text grey");
    // The assertion is fatal because the next line dereferences the material.
    ASSERT_TRUE(image->material());
    EXPECT_EQ(image->material()->shaderName(), "Frame/UI/Grey");
    ExpectColor(later->color(), {1, 0, 0, 1}, "added later");

    grey->SetGroupNormal();
    ExpectColor(text->color(), {1, 0, 0, 0.5f}, "text restored");
    // The image had no material of its own before, so restoring it means going back to none.
    EXPECT_FALSE(image->material());
}

TEST_F(ImageEffectsTest, CircleMeshesByFillPercentSegmentsAndThickness) {
    // The expected counts follow from fillPercent x segements. Half of 30 gives 15 rim points,
    // plus the centre 16 vertices, and 14 triangles between neighbours; a whole disc adds the
    // triangle from the last point back to the first. A ring has an inner and an outer point per
    // step and two triangles per gap: 0.75 x 4 gives 3 + 3 points and 2 gaps, so 4 triangles. 0.02
    // x 30 is 0.6, less than one segment, and gives an empty mesh.
    struct Case {
        const char* what;
        bool fill;
        float fillPercent;
        int segements;
        float thickness;
        int vertices, triangles, inner, outer;
    } cases[] = {
        {"half disc", true, 0.5f, 30, 5, 16, 14, 0, 15},
        {"whole disc closes", true, 1, 30, 5, 31, 30, 0, 30},
        {"whole ring closes", false, 1, 30, 10, 60, 60, 30, 30},
        {"three-quarter ring", false, 0.75f, 4, 10, 6, 4, 3, 3},
        {"no segments", true, 1, 0, 5, 0, 0, 0, 0},
        {"negative segments", false, 1, -3, 5, 0, 0, 0, 0},
        {"too little to fill a segment", true, 0.02f, 30, 5, 0, 0, 0, 0},
    };
    // One circle goes through all the cases, so points left over from a larger shape would show up
    // in the counts of the next one.
    auto* circle = Child(canvas_, {0, 0}, {80, 80}, "circle")->AddComponent<CircleUIImage>();
    for (const Case& c : cases) {
        circle->SetFill(c.fill);
        circle->SetFillPercent(c.fillPercent);
        circle->SetSegements(c.segements);
        circle->SetThickness(c.thickness);
        const engine::Mesh& mesh = circle->GetMesh();
        EXPECT_EQ(mesh.vertexCount(), c.vertices) << c.what;
        EXPECT_EQ(mesh.triangleCount(), c.triangles) << c.what;
        EXPECT_EQ(static_cast<int>(circle->innerVertices.size()), c.inner) << c.what;
        EXPECT_EQ(static_cast<int>(circle->outterVertices.size()), c.outer) << c.what;
        // An index equal to the vertex count would already point past the end. This is where a
        // closing triangle that fails to wrap round to the first point would be caught.
        for (int index : mesh.triangles)
            EXPECT_LT(index, mesh.vertexCount()) << c.what;
    }
    // The half disc: points on the circle of radius 40 from angle 0 to 14 steps of 12 degrees.
    circle->SetFill(true);
    // The last case left the fill at 0.02, which gives no points at all; front() and back() below
    // need a list that is not empty.
    circle->SetFillPercent(0.5f);
    circle->SetSegements(30);
    circle->GetMesh();
    EXPECT_NEAR(circle->outterVertices.front().x, 40, 1e-4f);
    // 14 steps of 12 degrees make 168 degrees, so y is about 40 x 0.208 = 8.3. The positive sign
    // also fixes the direction in which the points run.
    EXPECT_NEAR(circle->outterVertices.back().y, 40 * std::sin(14 * 2 * 3.14159265f / 30), 1e-3f);
}

TEST_F(ImageEffectsTest, CircleTouchesHitTheRingAndMissItsCentreAndAClampedRingIsADisc) {
    // The circle is centred on the screen (200, 200), radius 40.
    auto* circle = Child(canvas_, {0, 0}, {80, 80}, "ring")->AddComponent<CircleUIImage>();
    engine::Canvas::UpdateRootCanvases();
    circle->SetFill(false);
    circle->SetThickness(10);
    // In this test GetMesh follows each change of shape before the next touch is tried, so that
    // the point lists match the new settings.
    circle->GetMesh();
    EXPECT_TRUE(circle->IsRaycastLocationValid({200, 200}));  // no sprite: every point hits
    circle->SetSprite(WhiteSprite());
    circle->GetMesh();
    // The ring covers distances from 30 to 40. The touches lie 0, 35, 35, 15 and 50 from the
    // centre: two in the hole, two on the band in different directions and one outside.
    struct Touch {
        engine::Vector2 at;
        bool hit;
    } touches[] = {{{200, 200}, false},
                   {{235, 200}, true},
                   {{200, 165}, true},
                   {{215, 200}, false},
                   {{250, 200}, false}};
    for (const Touch& t : touches)
        EXPECT_EQ(circle->IsRaycastLocationValid(t.at), t.hit) << t.at.x << ", " << t.at.y;

    // 1000 is far more than the radius of 40. Limited to 40, the thickness leaves an inner radius
    // of 0.
    circle->SetThickness(1000);
    Step();  // clamped in Update
    EXPECT_EQ(circle->thickness, 40);
    circle->GetMesh();
    // The inner points still exist after the limit, but they all fall on the centre, so the hole
    // has no area.
    for (const auto& p : circle->innerVertices)
        EXPECT_NEAR(std::hypot(p.x, p.y), 0, 1e-4f);
    EXPECT_TRUE(circle->IsRaycastLocationValid({200, 200}));  // the ring became a disc

    circle->SetFill(true);  // a ring turned into a disc keeps no inner points
    circle->SetThickness(10);
    circle->GetMesh();
    EXPECT_TRUE(circle->innerVertices.empty());
    EXPECT_TRUE(circle->IsRaycastLocationValid({200, 200}));
}

TEST_F(ImageEffectsTest, RingIsDrawnInItsColourAroundAnEmptyCentre) {
    // The target is 400 x 400, so the circle's centre is at pixel (200, 200), the same numbers as
    // in the touch test.
    auto renderer = engine::Renderer::Create(400, 400);
    ASSERT_TRUE(renderer);
    auto* ring = Child(canvas_, {0, 0}, {80, 80}, "ring")->AddComponent<CircleUIImage>();
    ring->SetColor({1, 0, 0, 1});
    ring->SetFill(false);
    ring->SetThickness(10);
    // One frame runs before the drawing, so the new ring has been through an update when Render is
    // called.
    Step();
    renderer->Render();
    // The first pixel is 35 from the centre, inside the band from 30 to 40; the second is in the
    // middle of the hole.
    const Color inRing = renderer->GetPixel(235, 200), centre = renderer->GetPixel(200, 200);
    EXPECT_GT(inRing.r, 0.9f);
    EXPECT_LT(inRing.g, 0.1f);
    EXPECT_LT(centre.r, 0.1f);
}

TEST_F(ImageEffectsTest, BaseImageSizesAndTexturesFromItsSprite) {
    auto* image = Child(canvas_, {0, 0}, {10, 10})->AddComponent<host::BaseUIImage>();
    // Without a sprite the image falls back to the shared white texture, a preferred size of 0 and
    // a scale of 1.
    EXPECT_EQ(image->mainTexture(), engine::Texture2D::whiteTexture());
    EXPECT_EQ(image->preferredWidth(), 0);
    EXPECT_EQ(image->pixelsPerUnit(), 1);
    auto texture = engine::Texture2D::Create(64, 32);
    auto sprite = engine::Sprite::Create(texture, {0, 0, 64, 32}, {0.5f, 0.5f}, 200);
    image->SetSprite(sprite);
    EXPECT_EQ(image->mainTexture(), texture);
    // The sprite's 200 pixels per unit are reported as 2, and the preferred size is divided by
    // that: 64 / 2 = 32 wide and 32 / 2 = 16 high.
    EXPECT_EQ(image->pixelsPerUnit(), 2);
    EXPECT_EQ(image->preferredWidth(), 32);
    EXPECT_EQ(image->preferredHeight(), 16);
    EXPECT_EQ(image->flexibleWidth(), -1);
    auto other = WhiteSprite();
    // The override takes over the texture although the first sprite is still set.
    image->SetOverrideSprite(other);
    EXPECT_EQ(image->overrideSprite(), other);
    EXPECT_EQ(image->mainTexture(), other->texture);
    // Even a point far outside the 10 x 10 rect is accepted: the base image does not test its
    // shape here, unlike the circle with a sprite.
    EXPECT_TRUE(image->IsRaycastLocationValid({-1000, -1000}));
}

// The vertical line makes sideways spreading easy to measure: any brightness beside column 8 can
// only come from the blur.
class BlurTest : public ImageEffectsTest {
protected:
    // A 16 x 16 source: a white vertical line at x = 8 on black.
    static std::shared_ptr<engine::RenderTexture> Source() {
        auto source = engine::RenderTexture::Create(16, 16);
        // Only column 8 is written, so the test relies on the other pixels starting out black.
        for (int y = 0; y < 16; ++y)
            source->SetPixel(8, y, Color::White());
        source->Apply();
        return source;
    }
    // AddComponent runs before the shader is assigned, and a blur without a shader is switched off
    // at creation. A test that needs it enabled therefore has to switch it on again afterwards,
    // which also recomputes the rate set here.
    host::GaussianBlur* Blur(float size) {
        auto* camera = engine::GameObject::Create("camera");
        auto* blur = camera->AddComponent<host::GaussianBlur>();
        blur->gaussianBlurShader = engine::Shader::Find("Frame/Effect/GaussianBlur");
        blur->BlurSize = size;
        blur->rate = 1;
        return blur;
    }
};

TEST_F(BlurTest, BlurSizeZeroAndAnEmptyWorkSizeCopyOnceAndOtherSizesBlur) {
    // The rate divides the size of the work textures: 16 / 100 leaves 0 pixels, so there is
    // nothing to blur into and the source is copied instead.
    struct Case {
        const char* what;
        float size, rate;
        std::uint64_t blits;
        bool blurred;
    } cases[] = {
        {"size 0 copies", 0, 1, 1, false},
        {"work size 0 copies", 2, 100, 1, false},
        {"blurred", 2, 1, 6, true},  // in, two passes twice, out
    };
    for (const Case& c : cases) {
        host::GaussianBlur* blur = Blur(c.size);
        blur->rate = c.rate;
        auto source = Source();
        auto destination = engine::RenderTexture::Create(16, 16);
        // The pool is shared by the whole process, so only its growth is compared. The single
        // blurring case comes last; another one after it might reuse the two pooled textures and
        // then the pool would not grow.
        const int pooled = engine::RenderTexture::temporaryPoolSize();
        // The blit counter keeps running across cases, so each case takes the difference.
        const std::uint64_t before = engine::Graphics::blitCount();
        blur->OnRenderImage(*source, *destination);
        EXPECT_EQ(engine::Graphics::blitCount() - before, c.blits) << c.what;
        // Column 6 is two pixels away from the line: black in a copy, lit when the white has
        // spread. The line itself then loses brightness.
        const Color line = destination->GetPixel(8, 8), beside = destination->GetPixel(6, 8);
        if (c.blurred) {
            EXPECT_LT(line.r, 1) << c.what;
            EXPECT_GT(beside.r, 0) << c.what;
            EXPECT_EQ(engine::RenderTexture::temporaryPoolSize(), pooled + 2) << c.what;
        } else {
            // Exact comparison is intended, since a copy must not change the pixel values.
            EXPECT_EQ(line.r, 1) << c.what;
            EXPECT_EQ(beside.r, 0) << c.what;
        }
    }
}

TEST_F(BlurTest, SwitchesOffWithoutAShaderAndAnimatesItsSizeOnGameTime) {
    engine::Screen::SetResolution(400, 1024);
    auto* blur = Blur(0.5f);
    // Switching off and on runs the enabling step again, now with the shader in place. It replaces
    // the helper's rate of 1 by 1024 / 512 = 2.
    blur->SetEnabled(false);
    blur->SetEnabled(true);
    EXPECT_EQ(blur->rate, 2);  // screen height / 512
    EXPECT_TRUE(blur->enabled());
    EXPECT_TRUE(blur->material());
    blur->SetEnabled(false);
    EXPECT_FALSE(blur->BlurBoxMaterial);  // dropped when switched off

    auto* missing = engine::GameObject::Create("plain")->AddComponent<host::GaussianBlur>();
    EXPECT_FALSE(missing->enabled());

    blur->SetEnabled(true);
    // The size runs from 0 to 2 in one second and takes its start value at once, before any frame
    // has passed.
    blur->AnimSetBlurSize(0, 2, 1);
    EXPECT_EQ(blur->BlurSize, 0);
    // A quarter of the second has passed, so the size is 2 x 0.25 = 0.5.
    Step(1, 0.25f);
    EXPECT_NEAR(blur->BlurSize, 0.5f, 1e-5f);
    engine::Time::SetTimeScale(0);  // game time stands still
    Step(2, 0.25f);
    EXPECT_NEAR(blur->BlurSize, 0.5f, 1e-5f);
    engine::Time::SetTimeScale(1);
    // Together with the first step this makes 1.25 s of game time, more than the one second
    // needed. The size must stop at exactly 2 and the routine must end.
    Step(4, 0.25f);
    EXPECT_EQ(blur->BlurSize, 2);
    EXPECT_FALSE(blur->routineAnimSetBlurSize.IsRunning());
}

TEST_F(ImageEffectsTest, UvAnimationWrapsTheOffsetAtOneAndDropsItsMaterial) {
    auto* go = engine::GameObject::Create("water");
    auto* renderer = go->AddComponent<engine::MeshRenderer>();
    // The renderer needs a shared material first, so that there is something to make an instance
    // from.
    renderer->SetSharedMaterial(std::make_shared<engine::Material>());
    auto* uv = go->AddComponent<host::UVAnimation>();
    uv->uvOffsetSpeed = {0.5f, 0};
    uv->uvDefaultTiling = {2, 1};
    // The step has a length of 0, so the material is set up while the offset stays at 0 for the
    // table below.
    Step(1, 0);  // the first frame takes the material instance
    ASSERT_TRUE(uv->_mat);
    EXPECT_EQ(uv->_mat->mainTextureScale(), (engine::Vector2{2, 1}));
    EXPECT_EQ(uv->_mat->GetColor("_TintColor"), Color::White());
    // Each frame adds 0.5 x 0.5 s = 0.25. The value 1 itself is kept; only the next step, which
    // would reach 1.25, wraps to 0.25.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f};
    for (float x : expected) {
        Step(1, 0.5f);
        EXPECT_NEAR(uv->_mat->mainTextureOffset().x, x, 1e-5f);
    }
    // Real time by default: a stopped game clock does not stop it; pauseTimer follows it.
    engine::Time::SetTimeScale(0);
    // The offset moves on from 0.5 to 0.75 although the game clock stands still.
    Step(1, 0.5f);
    EXPECT_NEAR(uv->m_offset.x, 0.75f, 1e-5f);
    uv->pauseTimer = true;
    Step(1, 0.5f);
    EXPECT_NEAR(uv->m_offset.x, 0.75f, 1e-5f);
    // The time scale is global, so it is set back before the test goes on.
    engine::Time::SetTimeScale(1);

    // Only the component is destroyed, so its renderer is still there to show that the material
    // instance has been dropped.
    engine::Object::DestroyImmediate(uv);
    EXPECT_FALSE(renderer->hasInstance());

    auto* bare = engine::GameObject::Create("bare")->AddComponent<host::UVAnimation>();
    EXPECT_FALSE(bare->enabled());  // no renderer
}

}  // namespace
