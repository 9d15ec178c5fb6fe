// GlideTools, GlideExtend, GameObjectShake and GravityAnimation on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Gyroscope.h"
#include "engine/ui/Material.h"
#include "host/widgets/GameObjectShake.h"
#include "host/widgets/GlideExtend.h"
#include "host/widgets/GlideTools.h"
#include "host/widgets/GravityAnimation.h"
#include "support/host/HostSandbox.h"

namespace {

using engine::Ease;
using engine::GameObject;
using engine::Vector3;
using host::GlideExtend;
using host::GlideTools;

// The length of one frame in most of these tests: a tween of 1 s needs ten of them. The tests
// usually step a few frames more, so that rounding in the summed time cannot leave a tween just
// short of its end.
constexpr float kDt = 0.1f;

// Meant for positions computed along a curve. Where a tween must land exactly on its target, the
// tests compare with EXPECT_EQ instead.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class MotionWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::HostSandbox::QuietLog(); }
    // The time scale and the gyroscope are global. Without these resets a test that stops the
    // clock or tilts the device would carry its state into the next one.
    void TearDown() override {
        engine::Time::SetTimeScale(1);
        engine::Gyroscope::Reset();
        testing_support::HostSandbox::Leave();
    }
    // The object gets no parent, so its local and its world position are the same and the tests
    // can read either.
    GameObject* Make(Vector3 at = {}) {
        GameObject* go = GameObject::Create("moved");
        go->transform()->SetLocalPosition(at);
        return go;
    }

    // Declared before the app, the log capture is built first and destroyed last, so it is in
    // place for the app's whole lifetime.
    engine::LogCapture log_;
    engine::App app_;
};

TEST_F(MotionWidgetsTest, TofReportsRunningValuesThenTheExactEndOnce) {
    std::vector<std::pair<float, int>> calls;
    // The callback gets the running value and a flag that is 0 on the way and 1 for the final
    // call.
    auto tw = GlideTools::Tof(
        0, 10, 1, [&](float v, int last) { calls.emplace_back(v, last); }, Ease::InQuad);
    ASSERT_TRUE(tw);
    // 1.5 s for a tween of 1 s: the extra frames would show a callback that goes on after the end.
    app_.Step(15, kDt);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(), (std::pair<float, int>{10, 1}));
    // All calls but the last must carry flag 0 and stay below 10, so the end value is reported
    // once only.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, 0) << i;
        EXPECT_LT(calls[i].first, 10) << i;
    }
    // The fifth call comes at 0.5 s, which shows that the first one comes after the first frame
    // and not at creation. InQuad squares the progress: 10 x 0.25 = 2.5.
    EXPECT_NEAR(calls[4].first, 10 * 0.5f * 0.5f, 1e-4f) << "eased with InQuad";

    std::vector<std::pair<int, int>> ints;
    // The integer form covers one whole number per frame here: 0.1 of 0.3 s is a third of the way
    // from 0 to 3.
    GlideTools::Toi(
        0, 3, 0.3f, [&](int v, int last) { ints.emplace_back(v, last); }, Ease::Linear);
    app_.Step(5, kDt);
    EXPECT_EQ(ints, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}}));
}

TEST_F(MotionWidgetsTest, AsSequenceLeavesTheCompletionToTheSequence) {
    GameObject* go = Make();
    std::vector<std::string> calls;
    auto seq = GlideTools::CreateSequence([&] { calls.push_back("sequence"); });
    // The argument true marks the tween as part of a sequence. Its own handler is then left out,
    // which is why "scale" and "shake" do not turn up in the expected calls.
    auto scale = GlideTools::DOScale(
        *go, {2, 2, 2}, 0.3f, [&] { calls.push_back("scale"); }, Ease::Linear, 1,
        engine::LoopType::Restart, true, 0);
    auto shake = GlideTools::DOShakePosition(
        *go, 0.2f, [&] { calls.push_back("shake"); }, 1, 10, true, 0);
    // All parts are appended before the first frame, so nothing has moved on its own yet and the
    // order is scale, call, shake.
    EXPECT_TRUE(GlideTools::SeAppendTw(*seq, scale));
    EXPECT_TRUE(GlideTools::CallFunC(*seq, [&] { calls.push_back("call"); }));
    EXPECT_TRUE(GlideTools::SeAppendTw(*seq, shake));
    // The parts last 0.3 s and 0.2 s, so one second covers the whole sequence and would reveal a
    // second completion.
    app_.Step(10, kDt);
    EXPECT_EQ(calls, (std::vector<std::string>{"call", "sequence"}));
    EXPECT_EQ(go->transform()->localScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{0, 0, 0})) << "the shake ends home";

    // Without asSequence the handler runs once, after the delay and the loops.
    int ends = 0;
    // The delay of 0.3 s and two loops of 0.2 s add up to 0.7 s. After 6 frames (0.6 s) the
    // handler must not have run; after 8 (0.8 s) it must have run once, not once per loop.
    GlideTools::DOScale(
        *go, {3, 3, 3}, 0.2f, [&] { ++ends; }, Ease::Linear, 2, engine::LoopType::Yoyo, false,
        0.3f);
    app_.Step(6, kDt);
    EXPECT_EQ(ends, 0);
    app_.Step(2, kDt);
    EXPECT_EQ(ends, 1);
    // The sequence left the scale at 2, so the yoyo goes from 2 to 3 and back to 2.
    EXPECT_EQ(go->transform()->localScale(), (Vector3{2, 2, 2})) << "yoyo twice: back at start";
}

TEST_F(MotionWidgetsTest, OnlyMovesAndCurvesFollowTheGameTimeScale) {
    auto material = std::make_shared<engine::Material>();
    engine::CanvasGroup* group = GameObject::CreateUi("g")->AddComponent<engine::CanvasGroup>();
    // Each row keeps its tween, so that its elapsed time can be read after the frames have run.
    struct Case {
        const char* name;
        std::shared_ptr<engine::Tween> tween;
        bool followsTimeScale;
    };
    // The two moves and the curve get an object each, because they would otherwise write the same
    // position. The scale, the rotation and the Bezier path can share the fourth, as they change
    // different properties.
    GameObject* a = Make();
    GameObject* b = Make();
    GameObject* c = Make();
    GameObject* d = Make();
    const Case cases[] = {
        {"DOMove", GlideTools::DOMove(*a, {1, 0, 0}, 1, {}, Ease::Linear), true},
        {"DOLocalMove", GlideTools::DOLocalMove(*b, {1, 0, 0}, 1, {}, Ease::Linear), true},
        {"DOCurve",
         GlideTools::DOCurve(*c, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, 1, {}, engine::PathType::Linear,
                             engine::PathMode::Full3D, 10),
         true},
        {"DOScale",
         GlideTools::DOScale(*d, {2, 2, 2}, 1, {}, Ease::Linear, 1, engine::LoopType::Restart,
                             false, 0),
         false},
        {"DORotation",
         GlideTools::DORotation(*d, {0, 0, 90}, 1, {}, Ease::Linear, 1, engine::LoopType::Restart,
                                false, 0, engine::RotateMode::Fast),
         false},
        {"DOColor", GlideTools::DOColor(material, {0, 0, 0, 1}, 1, {}, false, 0), false},
        {"DOAlpha", GlideTools::DOAlpha(*group, 0, 1), false},
        {"Tof", GlideTools::Tof(0, 1, 1, {}, Ease::Linear), false},
        {"Bezier", GlideExtend::DOBezier3(*d->transform(), {{}, {1, 1, 0}, {2, 0, 0}}, 1), false},
    };
    // The clock stops after the tweens are made but before their first frame, so a tween on game
    // time must still have exactly 0 elapsed.
    engine::Time::SetTimeScale(0);
    // 0.3 s is well short of the 1 s durations, so the tweens on real time are still running when
    // they are checked.
    app_.Step(3, kDt);
    for (const Case& k : cases) {
        ASSERT_TRUE(k.tween) << k.name;
        EXPECT_EQ(k.tween->Elapsed() == 0, k.followsTimeScale) << k.name;
    }
}

TEST_F(MotionWidgetsTest, DestroyedObjectsAndKilledTweensNeverCallBack) {
    GameObject* go = Make();
    GameObject* other = Make();
    int calls = 0;
    // This tween loses its object halfway, while the next one is killed although its object lives
    // on. Neither may reach its handler.
    GlideTools::DOLocalMove(
        *go, {1, 0, 0}, 0.5f, [&] { ++calls; }, Ease::Linear);
    auto killed = GlideTools::DOMove(
        *other, {1, 0, 0}, 0.5f, [&] { ++calls; }, Ease::Linear);
    app_.Step(1, kDt);
    engine::Object::Destroy(go);
    // Killing stops the tween where it is: after 0.1 of 0.5 s the object stays at x = 0.2 and does
    // not jump to the target 1.
    GlideTools::KillTweener(killed);
    // A null tween is accepted and ignored, so callers need no check of their own.
    GlideTools::KillTweener(nullptr);
    // One second is longer than both tweens would have taken, so a handler that could still run
    // would have done so.
    app_.Step(10, kDt);
    EXPECT_EQ(calls, 0);
    EXPECT_NEAR(other->transform()->position().x, 0.2f, 1e-4f);
}

TEST_F(MotionWidgetsTest, CreateAnimationCurveChecksItsArrays) {
    const char* error =
        "GlideTools.CreateAnimationCurve 关键帧数量与传入参数数量不匹配，请检查参数";
    using V = std::vector<float>;
    // The count must match the times, the values and each tangent list that is given. The refused
    // rows break one rule each: 2 in-tangents for 3 keys, 4 out-tangents for 3, 2 times for 3, 3
    // values for 2, and a negative count even though its arrays are empty.
    struct Case {
        int count;
        V times, values;
        std::optional<V> in, out;
        bool ok;
    } cases[] = {
        {3, {0, 0.5f, 1}, {0, 1, 0}, V{0, 0}, std::nullopt, false},
        {3, {0, 0.5f, 1}, {0, 1, 0}, std::nullopt, V{1, 2, 3, 4}, false},
        {3, {0, 1}, {0, 1, 0}, std::nullopt, std::nullopt, false},
        {2, {0, 1}, {0, 1, 0}, std::nullopt, std::nullopt, false},
        {-1, {}, {}, std::nullopt, std::nullopt, false},
        {3, {0, 0.5f, 1}, {0, 1, 0}, std::nullopt, std::nullopt, true},
        {2, {0, 1}, {0, 1}, V{1, 1}, V{1, 1}, true},
    };
    for (const Case& c : cases) {
        // Clearing the log keeps an error from an earlier row from counting for this one.
        log_.Clear();
        auto curve = GlideTools::CreateAnimationCurve(c.count, c.times, c.values, c.in, c.out);
        EXPECT_EQ(curve != nullptr, c.ok) << c.count;
        // The error is expected exactly when the curve is refused, so the accepted rows also prove
        // that nothing is logged for them.
        EXPECT_EQ(log_.Contains(engine::LogSeverity::Error, error), !c.ok) << c.count;
    }
    auto line = GlideTools::CreateAnimationCurve(2, {0, 1}, {0, 1}, V{1, 1}, V{1, 1});
    // With tangents of 1 the curve is a straight line. Flat tangents would give 3 x 0.09 - 2 x
    // 0.027 = 0.216 at this point instead of 0.3.
    EXPECT_NEAR(line->Evaluate(0.3f), 0.3f, 1e-5f) << "the tangents reached the keys";
    auto peak = GlideTools::CreateAnimationCurve(3, {0, 0.5f, 1}, {0, 1, 0});
    EXPECT_FLOAT_EQ(peak->Evaluate(0.5f), 1);
}

TEST_F(MotionWidgetsTest, CurveFunctionsAndCatmullRomAtTheEnd) {
    const Vector3 a{0, 0, 0}, b{1, 2, 0}, c{2, 0, 0}, d{3, 3, 0};
    // At 0.5 the weights are 1/4, 1/2 and 1/4: x is 0.5 x 1 + 0.25 x 2 = 1 and y is 0.5 x 2 = 1.
    ExpectNear(GlideExtend::bezierat3(a, b, c, 0.5f), {1, 1, 0});
    ExpectNear(GlideExtend::bezierat4(a, b, c, d, 1), d);
    ExpectNear(GlideExtend::bezierat4(a, b, c, d, 0.5f),
               a * 0.125f + b * 0.375f + c * 0.375f + d * 0.125f);
    // The spline runs only between the two middle points: progress 0 gives b and 1 gives c, while
    // a and d just shape the tangents.
    ExpectNear(GlideExtend::cardinalSplineAt(a, b, c, d, 0, 0), b);
    ExpectNear(GlideExtend::cardinalSplineAt(a, b, c, d, 0, 1), c);
    // Tension 1: no tangents, a straight smoothstep between p1 and p2.
    ExpectNear(GlideExtend::cardinalSplineAt(a, b, c, d, 1, 0.5f), {1.5f, 1, 0});
    const std::vector<Vector3> points{a, b, c, d};
    // An index outside the list is held to the first or the last point, so the spline can ask for
    // neighbours beyond its ends.
    ExpectNear(GlideExtend::getControlPointAtIndex(points, -1), a);
    ExpectNear(GlideExtend::getControlPointAtIndex(points, 9), d);
    // Four points make three segments, so a third of the whole path ends on the second point.
    ExpectNear(GlideExtend::catmullRomAt(points, 0, 1.0f / 3), b);
    ExpectNear(GlideExtend::catmullRomAt({b}, 0, 0.5f), b);  // one point: no NaN

    GameObject* go = Make();
    ASSERT_TRUE(GlideExtend::DOCatmullRom(*go->transform(), points, 0.5f, 0.5f));
    app_.Step(2, kDt);
    const Vector3 mid = go->transform()->position();
    // Seven frames in all make 0.7 s for a path of 0.5 s. The position read after 0.2 s must still
    // differ from the end, so the path was really travelled.
    app_.Step(5, kDt);
    EXPECT_EQ(go->transform()->position(), d) << "on the last point at progress 1";
    EXPECT_NE(mid, d);
}

TEST_F(MotionWidgetsTest, ArchimedesSpiralsIntoTheCentre) {
    // The starts are to the right of the centre, straight below it and on it. The second has no x
    // distance, where an angle taken from y / x would divide by zero; the third has radius 0 and
    // no direction at all.
    struct Case {
        Vector3 from, centre;
    } cases[] = {{{3, 0, 0}, {1, 0, 0}}, {{1, -2, 0}, {1, 0, 0}}, {{1, 0, 5}, {1, 0, 5}}};
    for (const Case& c : cases) {
        GameObject* go = Make(c.from);
        ASSERT_TRUE(GlideExtend::DOArchimedes(*go->transform(), c.centre, 90, 1));
        app_.Step(1, kDt);
        const Vector3 first = go->transform()->position();
        EXPECT_TRUE(engine::IsFinite(first));
        // The distance is measured in the xy plane only; z plays no part in the spiral.
        const float radius = std::hypot(c.from.x - c.centre.x, c.from.y - c.centre.y);
        // After the first step the distance has shrunk by the eased progress only.
        const float progress = engine::EaseValue(engine::kDefaultEase, kDt);
        // The turning must not change the distance, so the remaining radius depends on the eased
        // progress alone.
        EXPECT_NEAR(std::hypot(first.x - c.centre.x, first.y - c.centre.y), radius * (1 - progress),
                    1e-3f);
        // A positive dot product means that the angle from the start direction is below 90
        // degrees. With radius 0 there is no direction to compare.
        if (radius > 0) {
            // Still near the start angle: on the same side of the centre as the start.
            EXPECT_GT((first.x - c.centre.x) * (c.from.x - c.centre.x) +
                          (first.y - c.centre.y) * (c.from.y - c.centre.y),
                      0);
        }
        app_.Step(12, kDt);
        // The end takes x and y from the centre but z is 0: the third case starts at z = 5 with a
        // centre at z = 5 and still ends at 0.
        ExpectNear(go->transform()->position(), {c.centre.x, c.centre.y, 0});
    }
}

TEST_F(MotionWidgetsTest, PathToolsRefuseMissingPointsAndCallAtWaypoints) {
    GameObject* go = Make();
    engine::Transform& t = *go->transform();
    // Too few points give an empty result and a log entry instead of a tween: two for a curve that
    // needs three, three for one that needs four, and none for the paths.
    EXPECT_FALSE(GlideExtend::DOBezier3(t, {{}, {1, 1, 0}}, 1));
    EXPECT_FALSE(GlideExtend::DOLocalBezier4(t, {{}, {1, 1, 0}, {2, 0, 0}}, 1));
    EXPECT_FALSE(GlideExtend::DOCatmullRom(t, {}, 0, 1));
    EXPECT_FALSE(GlideExtend::DOStepPath(t, {}, 1, {}, engine::PathType::Linear,
                                         engine::PathMode::Full3D, 10));
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, "DOBezier3: needs 3 control points"));
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, "DOStepPath: no path points"));
    const float nan = std::nanf("");
    // NaN is refused both in a position, as here, and in a duration, as in the next call.
    EXPECT_FALSE(GlideExtend::DOArchimedes(t, {nan, 0, 0}, 1, 1));
    EXPECT_FALSE(GlideTools::DOLocalMove(*go, {0, 0, 0}, nan, {}, Ease::Linear));
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Warning, "refused a NaN or infinite"));
    // Every refused call above must have left nothing running, not even a tween that was made and
    // then dropped.
    EXPECT_EQ(engine::TweenManager::ActiveCount(), 0);

    int steps = 0;
    ASSERT_TRUE(GlideExtend::DOStepPath(
        t, {{1, 0, 0}, {1, 1, 0}}, 1, [&] { ++steps; }, engine::PathType::Linear,
        engine::PathMode::Ignore, 10));
    // 1.2 s takes the path past its end, so a repeated callback at the last point would raise the
    // count above 3.
    app_.Step(12, kDt);
    EXPECT_EQ(steps, 3) << "the start, the first waypoint and the last";
    EXPECT_EQ(t.localPosition(), (Vector3{1, 1, 0}));

    ASSERT_TRUE(GlideExtend::DOLocalBezier3(t, {{0, 0, 4}, {1, 2, 4}, {2, 0, 4}}, 0.5f));
    app_.Step(6, kDt);
    EXPECT_EQ(t.localPosition(), (Vector3{2, 0, 0})) << "z is 0";
}

TEST_F(MotionWidgetsTest, ShakeJumpsFiveTimesThenComesHome) {
    GameObject* go = Make({1, 2, 3});
    auto* shake = go->AddComponent<host::GameObjectShake>();
    ASSERT_TRUE(shake->Shake());
    // This is read right after Shake(), before any frame, and counts as the first of the six
    // positions expected below.
    std::vector<Vector3> seen{go->transform()->localPosition()};
    for (int i = 0; i < 60; ++i) {
        app_.Step(1, 1.0f / 60);
        // Only changes are stored, because a jump may be held for several frames.
        if (go->transform()->localPosition() != seen.back())
            seen.push_back(go->transform()->localPosition());
    }
    // 5 jumps, then the restored start.
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        const Vector3 d = seen[i] - Vector3{1, 2, 3};
        // Each axis may move by 0.1 at most. The small margin covers the rounding from adding the
        // offset to 1, 2 or 3 and taking it away again.
        EXPECT_LE(std::fabs(d.x), 0.1f + 1e-6f);
        EXPECT_LE(std::fabs(d.y), 0.1f + 1e-6f);
        EXPECT_LE(std::fabs(d.z), 0.1f + 1e-6f);
    }
    // The comparison is exact: the start position has to be put back, since taking away the last
    // offset could leave a rounding error.
    EXPECT_EQ(seen.back(), (Vector3{1, 2, 3}));

    // A child path: the child shakes; a path that names nothing starts nothing.
    GameObject* child = GameObject::Create("arm");
    // Without keeping the world position the child stays at local zero, which is the home it must
    // return to.
    child->transform()->SetParent(go->transform(), false);
    shake->shakeChildPath = "arm";
    EXPECT_TRUE(shake->Shake());
    app_.Step(1, 1.0f / 60);
    EXPECT_NE(child->transform()->localPosition(), (Vector3{}));
    // The shaking now belongs to the child alone; the object that carries the component must not
    // move with it.
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));
    app_.Step(60, 1.0f / 60);
    EXPECT_EQ(child->transform()->localPosition(), (Vector3{}));
    shake->shakeChildPath = "leg";
    // A path without a match is refused with an error and does not fall back to shaking the object
    // itself.
    EXPECT_FALSE(shake->Shake());
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, "GameObjectShake: no child at \"leg\""));
}

TEST_F(MotionWidgetsTest, GravityIgnoresAndLosesSmallTilts) {
    GameObject* go = Make();
    auto* gravity = go->AddComponent<host::GravityAnimation>();
    EXPECT_TRUE(engine::Gyroscope::enabled()) << "switched on at creation";
    // The bounds limit the local position that the tilt can produce, on each axis separately.
    gravity->minX = -10;
    gravity->maxX = 10;
    gravity->minY = -10;
    gravity->maxY = 10;
    gravity->speed = 0.5f;  // factor 40
    // The last component is worked out so that the attitude has length 1, which needs x * x + y *
    // y to be at most 1. The helper then runs one frame, so that the component sees the new
    // attitude, and returns the resulting position.
    auto tilt = [&](float x, float y) {
        engine::Gyroscope::SetAttitude({x, y, 0, std::sqrt(1 - x * x - y * y)});
        app_.Step(1, kDt);
        return go->transform()->localPosition();
    };
    EXPECT_EQ(tilt(0.005f, 0), (Vector3{}));
    // An ignored tilt is still stored as the last attitude. A slow drift in small steps therefore
    // never adds up to a movement.
    EXPECT_FLOAT_EQ(gravity->lastAttitude.x, 0.005f);
    // 0.012 is 0.012 from zero but only 0.007 from the lost 0.005: still nothing.
    EXPECT_EQ(tilt(0.012f, 0), (Vector3{}));
    const Vector3 moved = tilt(0.1f, -0.05f);
    // The change is counted from the ignored 0.012, not from zero: 0.1 - 0.012 = 0.088, times 40
    // gives 3.52, with the sign turned round. On y the change of -0.05 gives +2.
    EXPECT_NEAR(moved.x, -(0.1f - 0.012f) * 40, 1e-3f);
    EXPECT_NEAR(moved.y, 0.05f * 40, 1e-3f);
    EXPECT_FLOAT_EQ(gravity->meanX, 40);
    gravity->isReverseX = true;
    // The change of 0.8 times 40 is 32, now positive because x is reversed, and far beyond the
    // bound of 10.
    EXPECT_NEAR(tilt(0.9f, -0.05f).x, 10, 1e-4f) << "clamped to maxX";

    // Speed 0 and reversed bounds never write a non-finite position.
    gravity->speed = 0;
    // Only finiteness is checked here, because a speed of 0 must not turn into a division that
    // yields NaN or infinity.
    EXPECT_TRUE(engine::IsFinite(tilt(-0.3f, 0.3f)));
    gravity->speed = 0.5f;
    gravity->minX = 5;
    gravity->maxX = -5;
    // The minimum is now above the maximum. Whichever bound wins, x has to end within 5 of zero.
    const Vector3 p = tilt(0.5f, 0.3f);
    EXPECT_TRUE(engine::IsFinite(p));
    EXPECT_LE(std::fabs(p.x), 5);
}

}  // namespace
