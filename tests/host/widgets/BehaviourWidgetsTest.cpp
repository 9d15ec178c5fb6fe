// Small behaviours and event relays on the virtual clock: rotations, facing the camera,
// following, self-destruction, the animation relays through the engine's send-message call, the
// font look-up, the scroll bar fill, the two-key dictionary and the QR code maker (read back
// with zbarimg).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TouchFixture.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/scene/Quaternion.h"
#include "engine/ui/Camera.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/SkeletonGraphic.h"
#include "host/util/FileUtils.h"
#include "host/widgets/EventRelays.h"
#include "host/widgets/MultiKeyDictionary.h"
#include "host/widgets/QRCodeMaker.h"
#include "host/widgets/SmallBehaviours.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kQuarter = 0.25f;  // a frame time that sums exactly in floats

// Gives these tests their own suite name. The virtual clock in app and the canvas helpers come
// from TouchFixture.
class Behaviours : public TouchFixture {};

TEST_F(Behaviours, AutoDestroyKeepsItsObjectForExactlyItsLifeTime) {
    GameObject* go = GameObject::Create("Spark");
    go->AddComponent<host::AutoDestroy>();  // lifeTime 1
    // The reference turns null once the object is destroyed, so it can be tested after the raw
    // pointer has become unusable.
    engine::Ref<GameObject> ref(go);
    // Four frames of 0.25 add up to exactly 1.0, which must not yet destroy the object. The fifth
    // reaches 1.25, so the limit is "greater than", not "at least".
    app.Step(4, kQuarter);
    EXPECT_NE(ref.get(), nullptr) << "kept at exactly one second";
    app.Step(1, kQuarter);
    EXPECT_EQ(ref.get(), nullptr) << "gone with the first frame past one second";
}

TEST_F(Behaviours, RotationsPerFrameAndPerSecond) {
    GameObject* simpleGo = GameObject::CreateUi("Spinner");
    auto* simple = simpleGo->AddComponent<host::UISimpleRotate>();
    GameObject* shield = GameObject::Create("Shield");
    shield->AddComponent<host::ShieldRotate>();
    GameObject* turner = GameObject::Create("Turner");
    turner->transform()->SetEulerAngles({10, 20, 0});
    turner->AddComponent<host::Rotate>();
    // Angles are read back within 0 to 360: the spinner's -20 degrees shows as 340 and the
    // shield's -2 as 358.
    app.Step(1, 0.1f);
    EXPECT_NEAR(simpleGo->transform()->localEulerAngles().z, 340, 0.01f);  // -0.1 x 200
    EXPECT_NEAR(shield->transform()->localEulerAngles().y, 358, 0.01f);
    EXPECT_NEAR(turner->transform()->eulerAngles().y, 30, 0.01f);  // 20 + 0.1 x 100
    EXPECT_NEAR(turner->transform()->eulerAngles().x, 10, 0.01f);
    // A frame five times as long turns the shield by the same 2 degrees, from 358 to 356, so its
    // speed depends on the number of frames and not on their length.
    app.Step(1, 0.5f);
    EXPECT_NEAR(shield->transform()->localEulerAngles().y, 356, 0.01f) << "per frame";

    // Switched off and on again, the spinner starts from no rotation.
    simple->SetEnabled(false);
    // For a rotation about one axis, w is the cosine of half the angle, so 1 means no rotation.
    // Disabling has already cleared the 20 degrees turned so far.
    EXPECT_NEAR(simpleGo->transform()->localRotation().w, 1, 1e-5f);
    // Turned by hand while disabled, so that enabling has something to clear. At 45 degrees w
    // would be about 0.92.
    simpleGo->transform()->SetLocalEulerAngles({0, 0, 45});
    simple->SetEnabled(true);
    EXPECT_NEAR(simpleGo->transform()->localRotation().w, 1, 1e-5f);
}

TEST_F(Behaviours, FacingTheCameraAndFollowingAPlayer) {
    GameObject* cameraGo = GameObject::Create("Camera");
    auto* camera = cameraGo->AddComponent<engine::Camera>();
    // The camera is off to the side at x = 5, which lets the checks below show that both look-at
    // behaviours leave the sideways distance out.
    cameraGo->transform()->SetPosition({5, 10, -10});
    GameObject* blood = GameObject::Create("Blood");
    blood->AddComponent<host::BloodLookAt>()->lookCamera = camera;
    GameObject* label = GameObject::Create("Label");
    label->transform()->SetPosition({2, 0, 0});
    label->AddComponent<host::UiLookAt>()->lookCamera = camera;

    GameObject* player = GameObject::Create("Player");
    player->transform()->SetPosition({0, 0, 4});
    GameObject* follower = GameObject::Create("Follower");
    auto* follow = follower->AddComponent<host::CameraFollow>();
    // Init records the offset as player minus follower, (0, 0, 4) - (0, 0, 0). It has to run
    // before the player moves: taken afterwards, the offset would be (10, 0, 4) and the follower
    // would already be at its goal.
    follow->Init(player->transform());
    EXPECT_EQ(follow->offset, (Vector3{0, 0, 4}));
    player->transform()->SetPosition({10, 0, 4});
    app.Step(1, 0.1f);

    // The back axis points at the camera's height and depth: (0, 10, -10) normalised.
    const Vector3 back = blood->transform()->forward() * -1.0f;
    // With the camera's x included, this would be a third of the way sideways: (5, 10, -10)
    // normalised has x = 0.33.
    EXPECT_NEAR(back.x, 0, 1e-4f);
    EXPECT_NEAR(back.y, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(back.z, -std::sqrt(0.5f), 1e-4f);
    // UiLookAt looks at (own x, camera y, camera z): forward along (0, 10, -10).
    const Vector3 forward = label->transform()->forward();
    // The label stands at x = 2 and its target gets the same x, so the direction has no sideways
    // part although the camera is at x = 5.
    EXPECT_NEAR(forward.x, 0, 1e-4f);
    EXPECT_NEAR(forward.y, std::sqrt(0.5f), 1e-4f);
    // Half of the way (0.1 x 5) towards player - offset = (10, 0, 0).
    EXPECT_NEAR(follower->transform()->position().x, 5, 1e-4f);
    // 0.5 x 5 gives 2.5, which is cut to 1, so the follower lands on 10. Without the limit it
    // would overshoot to 5 + 2.5 x 5 = 17.5.
    app.Step(1, 0.5f);  // the fraction is at most 1
    EXPECT_NEAR(follower->transform()->position().x, 10, 1e-4f);
}

TEST_F(Behaviours, AnimationEventsArriveThroughSendMessage) {
    GameObject* actor = GameObject::Create("Actor");
    auto* anim = actor->AddComponent<host::AnimEventListener>();
    std::vector<std::string> heard;
    anim->animEventFun = [&heard](const std::string& e) { heard.push_back(e); };
    auto* relay = actor->AddComponent<host::ParticleEventListener>();
    GameObject* sparkGo = GameObject::Create("Spark");
    // The spark starts inactive, so the event has to activate the object as well as play the
    // particles.
    sparkGo->SetActive(false);
    auto* spark = sparkGo->AddComponent<engine::ParticleSystem>();
    GameObject* smokeGo = GameObject::Create("Smoke");
    auto* smoke = smokeGo->AddComponent<engine::ParticleSystem>();
    // "hit" names the spark and, at index 2, nothing: that index is skipped.
    relay->particleEventString = {"hit", "land", "hit"};
    relay->particles = {spark, smoke};
    app.Step(1, kQuarter);
    // Plays that happened before the event are taken as the starting point, so the checks below
    // count just what the event adds.
    const int sparkPlays = spark->playCount(), smokePlays = smoke->playCount();

    EXPECT_TRUE(actor->SendMessage("onAnimEvent", "attack"));
    EXPECT_TRUE(actor->SendMessage("onParticleEvent", "hit"));
    EXPECT_EQ(heard, (std::vector<std::string>{"attack"}));
    EXPECT_TRUE(sparkGo->activeSelf());
    EXPECT_EQ(spark->playCount(), sparkPlays + 1);
    // The smoke belongs to "land" at index 1, so "hit" must leave it alone.
    EXPECT_EQ(smoke->playCount(), smokePlays);
    anim->animEventFun = nullptr;
    // The result tells whether the message found a receiver, not whether a callback ran, so it
    // stays true with the callback removed.
    EXPECT_TRUE(actor->SendMessage("onAnimEvent", "idle")) << "no callback: nothing happens";

    GameObject* rig = GameObject::CreateUi("Rig");
    auto* graphic = rig->AddComponent<engine::SkeletonGraphic>();
    auto* rigRelay = rig->AddComponent<host::RigEventListener>();
    std::vector<std::string> rigHeard;
    rigRelay->animEventFun = [&rigHeard](const std::string& e) { rigHeard.push_back(e); };
    graphic->FireEvent("early");  // before its first frame: not yet subscribed
    // The relay subscribes to the graphic during this frame, so "step" is the first event it can
    // pass on.
    app.Step(1, kQuarter);
    graphic->FireEvent("step");
    EXPECT_EQ(rigHeard, (std::vector<std::string>{"step"}));
}

TEST_F(Behaviours, FontLookupAnswersAnEmptyFontForUnknownTags) {
    auto title = std::make_shared<const engine::FontAsset>("title", "bytes", 1);
    GameObject* go = GameObject::Create("Fonts");
    auto* fonts = go->AddComponent<host::FontGeter>();
    // The tag list is longer than the font list on purpose. "title" at index 0 has a font, while
    // "body" at index 1 and the second "title" at index 2 have none. The look-up must take the
    // first match, or "title" would end up past the last font.
    fonts->fontTagList = {"title", "body", "title"};
    fonts->fonts = {title};
    struct Case {
        const char* tag;
        bool isTitle;
    };
    for (const Case& c : {Case{"title", true}, Case{"body", false}, Case{"missing", false}}) {
        const auto font = fonts->getFont(c.tag);
        // An unknown tag, or one without a font, still gets an object, so callers can use the
        // result without a null check. Its empty bytes mark it as the fallback.
        ASSERT_NE(font, nullptr) << c.tag;
        EXPECT_EQ(font == title, c.isTitle) << c.tag;
        if (!c.isTitle) {
            EXPECT_TRUE(font->bytes.empty()) << c.tag;
        }
    }
}

TEST_F(Behaviours, ScrollBarFillFollowsTheBarsValue) {
    GameObject* canvas = MakeCanvas("Canvas");
    auto* bar = MakeImage("Bar", canvas, {0, 0}, {200, 20})->AddComponent<engine::Scrollbar>();
    auto* fill = MakeImage("Fill", canvas, {0, 0}, {200, 20})->GetComponent<engine::Image>();
    auto* extend = canvas->AddComponent<host::ExtendScrollBar>();
    extend->scrollbar = bar;
    extend->fillImg = fill;
    bar->SetValue(0.3f);
    // The bar's value is set before this frame and the fill is read after it. The value is passed
    // on unscaled, so 0.3 stays 0.3.
    app.Step(1, kQuarter);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.3f);
}

TEST(MultiKeyDictionary, ContainsKeyCreatesNothingAndTheIndexerCreatesTheInnerMap) {
    host::MultiKeyDictionary<std::string, int, std::string> dict;
    EXPECT_FALSE(dict.ContainsKey("a", 1));
    EXPECT_EQ(dict.Count(), 0u) << "ContainsKey made no inner map";
    // Reading through the indexer inserts an empty inner map, as std::map does, so this line alone
    // raises the count from 0 to 1. Count therefore gives the number of first keys, not of stored
    // values.
    EXPECT_TRUE(dict["a"].empty());
    EXPECT_EQ(dict.Count(), 1u);
    dict["a"][1] = "one";
    EXPECT_TRUE(dict.ContainsKey("a", 1));
    EXPECT_FALSE(dict.ContainsKey("a", 2));
    // Both keys are needed to remove one value.
    EXPECT_TRUE(dict.Remove("a", 1));
    EXPECT_FALSE(dict.ContainsKey("a", 1));
}

// zbarimg's reading of a PNG; empty when it reads nothing or is missing.
std::string ReadCode(const std::string& png) {
    // The quotes keep a path with spaces together as one argument. Error output is dropped, so a
    // missing program simply gives an empty text.
    const std::string command = "zbarimg --quiet --raw '" + png + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    // fgets delivers at most 255 characters at a time, so a long line arrives in several pieces
    // that are joined here.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    // zbarimg ends what it prints with a line break that is not part of the code. The contents
    // compared in these tests have no line break of their own at the end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool HasZbar() {
    // The shell returns 0 when it can find the program. Tests that need to read a code back are
    // skipped otherwise.
    return std::system("command -v zbarimg >/dev/null 2>&1") == 0;
}

using host::QRCodeMaker;

TEST_F(Behaviours, QrCodeSavedAsPngReadsBackWithZbar) {
    if (!HasZbar()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    struct Case {
        std::string content;
        int width, height;
    };
    // The second case has multi-byte characters and a picture that is not square, so the code has
    // to fit the shorter side while the texture keeps the full 300 x 200.
    const Case cases[] = {
        {"https://example.com/", 256, 256},
        {"你好，二维码 https://example.com/?q=1&r=2", 300, 200},
    };
    const std::string path = host::FileUtils::Instance().WritablePath() + "code.png";
    for (const Case& c : cases) {
        auto code = QRCodeMaker::GenerateQRImageConstantSize(c.content, c.width, c.height);
        ASSERT_NE(code, nullptr) << c.content;
        EXPECT_EQ(code->width, c.width);
        EXPECT_EQ(code->height, c.height);
        // The one-module margin is white.
        EXPECT_EQ(code->GetPixel(0, 0), engine::Color::White());
        // Both cases save to the same path, so the second also shows that an existing file is
        // replaced: otherwise the first address would be read back.
        ASSERT_TRUE(QRCodeMaker::saveMainTextureToPng(path, code.get()));
        EXPECT_EQ(ReadCode(path), c.content);
    }
}

TEST_F(Behaviours, QrCodeRefusesWhatCannotBeACode) {
    engine::LogCapture log;
    struct Case {
        const char* name;
        std::string content;
        int width, height;
        const char* error;
    };
    // A QR code holds at most 2953 bytes, so 3000 cannot fit at any size. Each other case breaks
    // one condition, with the remaining values valid.
    const Case cases[] = {
        {"too long", std::string(3000, 'x'), 256, 256, "too long"},
        {"no width", "https://example.com/", 0, 256, "must be positive"},
        {"negative height", "https://example.com/", 256, -1, "must be positive"},
        {"empty", "", 256, 256, "no content"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by an earlier one cannot satisfy the check.
        log.Clear();
        EXPECT_EQ(QRCodeMaker::GenerateQRImageConstantSize(c.content, c.width, c.height), nullptr)
            << c.name;
        EXPECT_TRUE(log.Contains(engine::LogSeverity::Error, c.error)) << c.name;
    }
}

TEST_F(Behaviours, MixingClipsALargeCodeAndSavingKeepsTheOldFileOnFailure) {
    auto base = engine::Texture2D::Create(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            base->SetPixel(x, y, engine::Color{1, 0, 0, 1});
    auto small = engine::Texture2D::Create(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            small->SetPixel(x, y, engine::Color{0, 0, 1, 1});
    auto mixed = QRCodeMaker::MixImagAndQRCode(base.get(), small.get());
    ASSERT_NE(mixed, nullptr);
    // A 10 x 10 code centred on 40 x 30 starts at ((40 - 10) / 2, (30 - 10) / 2) = (15, 10) and
    // covers x 15 to 24 and y 10 to 19. The point (20, 15) is inside it and the corner (0, 0) is
    // not.
    EXPECT_EQ(mixed->GetPixel(20, 15), (engine::Color{0, 0, 1, 1})) << "the code in the centre";
    EXPECT_EQ(mixed->GetPixel(0, 0), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(base->GetPixel(20, 15), (engine::Color{1, 0, 0, 1})) << "the base is copied";
    // At 64 x 64 the code is larger than the base in both directions, so a centred placement
    // starts at negative coordinates. The result must keep the base's 40 x 30, and pixels outside
    // it must be dropped.
    auto large = QRCodeMaker::GenerateQRImageConstantSize("https://example.com/", 64, 64);
    auto clipped = QRCodeMaker::MixImagAndQRCode(base.get(), large.get());
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->width, 40);
    EXPECT_EQ(clipped->height, 30);

    const std::string path = host::FileUtils::Instance().WritablePath() + "mix.png";
    ASSERT_TRUE(QRCodeMaker::saveMainTextureToPng(path, mixed.get()));
    // The size stands in for the contents: a refused save must not have emptied or replaced the
    // file.
    const auto before = std::filesystem::file_size(path);
    // A render target is not a plain texture: refused, the old file stays.
    auto target = engine::RenderTexture::Create(8, 8);
    EXPECT_FALSE(QRCodeMaker::saveMainTextureToPng(path, target.get()));
    EXPECT_EQ(std::filesystem::file_size(path), before);
    // This path uses mix.png as a folder. It is a regular file, so the file cannot be created
    // there and the failure has to come back as false.
    EXPECT_FALSE(QRCodeMaker::saveMainTextureToPng(path + "/no/such/folder.png", mixed.get()));
}

TEST_F(Behaviours, QrCodeMakerShowsAndSavesTheSampleOnItsFirstFrame) {
    if (!HasZbar()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    GameObject* canvas = MakeCanvas("Canvas");
    auto* shown = MakeImage("Code", canvas, {0, 0}, {100, 100})->AddComponent<engine::RawImage>();
    auto* bg = MakeImage("Bg", canvas, {0, 0}, {100, 100})->AddComponent<engine::RawImage>();
    auto* result =
        MakeImage("Result", canvas, {0, 0}, {100, 100})->AddComponent<engine::RawImage>();
    // The background is larger than the 256 x 256 code in both directions, so nothing of the code
    // is clipped and it stays readable in the middle: (320 - 256) / 2 leaves 32 pixels on each
    // side.
    auto background = engine::Texture2D::Create(320, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 320; ++x)
            background->SetPixel(x, y, engine::Color{0.9f, 0.8f, 0.2f, 1});
    bg->SetTexture(background);
    auto* maker = canvas->AddComponent<QRCodeMaker>();
    // The images are assigned after the component is added but before the first frame. The maker
    // does its work in that frame, so they must all be set by then.
    maker->Raw_QRCode = shown;
    maker->Raw_Bg = bg;
    maker->Raw_Result = result;
    app.Step(1, kQuarter);
    ASSERT_NE(shown->texture(), nullptr);
    EXPECT_EQ(shown->texture()->width, 256);
    ASSERT_NE(result->texture(), nullptr);
    // The result takes the background's width, while the shown code keeps its own 256.
    EXPECT_EQ(result->texture()->width, 320);
    const std::string saved = host::FileUtils::Instance().WritablePath() + "ShotShare.png";
    EXPECT_EQ(ReadCode(saved), QRCodeMaker::kShareAddress);
}

}  // namespace
