/*
 * Checks easing functions and animation curves by direct calls, and tweens by stepping an App in
 * frames of 0.1 s and then reading positions, callback logs and active counts. A tween made
 * through a factory is registered with the static TweenManager, and App::Step moves it on until it
 * completes, is killed or loses its target. Expected values follow from counting steps: n steps
 * give n tenths of a second, which the ease turns into a fraction of the way. Most step counts run
 * past the end on purpose, so that extra callbacks or later movement would show up. The time
 * scale, the random seed and the tween list are reached through static calls and not through the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/AnimationCurve.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Material.h"

namespace {

using namespace engine;

// The durations below are multiples of this step, so a tween of 0.5 s ends on its fifth step and
// loop boundaries fall on a frame.
constexpr float kDt = 0.1f;

// Compares each axis on its own, so a failure names the axis. Checks of a final position mostly
// use EXPECT_EQ instead, because a finished tween must land exactly on its end value.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// GoogleTest builds a new fixture for each test, so each one gets its own App, constructed before
// the body makes objects and destroyed after it returns.
class TweenTest : public ::testing::Test {
protected:
    App app;
    Transform* MakeObject(Vector3 at = {}) {
        Transform* t = GameObject::Create("moved")->transform();
        t->SetLocalPosition(at);
        return t;
    }
};

TEST(Ease, EveryEasePinsItsEndsAndKnownMidpoints) {
    // Relies on the enum values running from 0 to kEaseCount - 1 without gaps. The ends are
    // compared exactly because a tween's final value depends on the ease giving precisely 1, and
    // times outside 0..1 must be clamped.
    for (int e = 0; e < kEaseCount; ++e) {
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 0.0f), 0.0f) << EaseName(static_cast<Ease>(e));
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 1.0f), 1.0f) << EaseName(static_cast<Ease>(e));
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), -3.0f), 0.0f);
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 7.0f), 1.0f);
    }
    // Midpoints worked by hand: OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, and Unset has to match it.
    // InOutQuad at 0.25 is 2 * 0.0625 = 0.125. OutBounce first touches the end at 1 / 2.75, where
    // 7.5625 * t * t is 1.
    struct Case {
        Ease ease;
        float t, expected;
    } cases[] = {{Ease::Linear, 0.3f, 0.3f},        {Ease::InQuad, 0.5f, 0.25f},
                 {Ease::OutQuad, 0.5f, 0.75f},      {Ease::Unset, 0.5f, 0.75f},
                 {Ease::InCubic, 0.5f, 0.125f},     {Ease::InOutQuad, 0.25f, 0.125f},
                 {Ease::OutBounce, 1 / 2.75f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.0f) << "back overshoots below the start";
    EXPECT_EQ(EaseName(static_cast<Ease>(99)), "");
    EXPECT_NEAR(EaseValue(static_cast<Ease>(99), 0.5f), 0.75f, 1e-6f) << "unknown acts as default";
}

TEST(AnimationCurve, HermiteSegmentsAndClampedEnds) {
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(0.5f), 0.0f);

    // Keys out of order are sorted; the tangents are slopes per second.
    AnimationCurve curve({{2, 4, 0, 0}, {0, 0, 0, 2}});
    // Sorting puts the key at time 0 first although it was given second. Outside the keys the
    // curve holds the nearest end value: 0 before time 0 and 4 after time 2.
    ASSERT_EQ(curve.length(), 2);
    EXPECT_EQ(curve.keys()[0].time, 0.0f);
    EXPECT_EQ(curve.Evaluate(-1), 0.0f);
    EXPECT_EQ(curve.Evaluate(5), 4.0f);
    // t = 0.5 on a segment of length 2: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125.
    EXPECT_NEAR(curve.Evaluate(1), 0.5f * 0 + 0.125f * 2 * 2 + 0.5f * 4 - 0.125f * 2 * 0, 1e-5f);
    // Matching tangents on a straight line give the line.
    AnimationCurve line({{0, 0, 1, 1}, {1, 1, 1, 1}});
    for (float t : {0.1f, 0.5f, 0.9f})
        EXPECT_NEAR(line.Evaluate(t), t, 1e-5f);
    // AddKey returns the index at which the key lands after sorting. Time 1 falls between 0 and 2,
    // hence 1, and evaluating at a key's own time gives its value.
    EXPECT_EQ(curve.AddKey(1, 10), 1);
    EXPECT_EQ(curve.Evaluate(1), 10.0f);
}

TEST_F(TweenTest, MoveReachesItsEndExactlyWithCallbacksInOrder) {
    Transform* t = MakeObject({1, 1, 1});
    std::vector<std::string> calls;
    // Factories return a handle that tests false when the input is refused, so it is asserted
    // before it is used.
    auto tw = tweens::LocalMove(*t, {3, 5, 1}, 0.5f);
    ASSERT_TRUE(tw);
    tw->SetEase(Ease::InOutQuad)
        .OnStart([&] { calls.push_back("start"); })
        .OnUpdate([&] { calls.push_back("update"); })
        .OnComplete([&] { calls.push_back("complete"); });
    // After 0.2 of 0.5 s the time fraction is 0.4, and InOutQuad gives 2 * 0.4 * 0.4 = 0.32 of the
    // way on each axis.
    app.Step(2, kDt);
    ExpectNear(t->localPosition(), {1 + 2 * 0.32f, 1 + 4 * 0.32f, 1});
    // Three more steps finish the move and the other seven must change nothing. That makes five
    // updates in all, with the last one before "complete".
    app.Step(10, kDt);
    EXPECT_EQ(t->localPosition(), (Vector3{3, 5, 1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "update", "update", "update", "update",
                                               "update", "complete"}));
    EXPECT_FALSE(tw->IsActive());
    EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

TEST_F(TweenTest, LoopTypesAndDelay) {
    struct Case {
        // afterLoop1 is read exactly on the boundary between the first two loops: Restart has
        // already jumped back to 0, while Yoyo and Incremental stand at 10. At the end, Yoyo is
        // back at 0 after an even number of loops and at 10 after an odd one, and Incremental has
        // added 10 per loop.
        LoopType type;
        int loops;
        float afterLoop1;
        float end;
    } cases[] = {{LoopType::Restart, 2, 0, 10},
                 {LoopType::Yoyo, 2, 10, 0},
                 {LoopType::Yoyo, 3, 10, 10},
                 {LoopType::Incremental, 2, 10, 20}};
    for (const Case& c : cases) {
        Transform* t = MakeObject();
        int steps = 0;
        auto tw = tweens::LocalMove(*t, {10, 0, 0}, 1.0f);
        tw->SetEase(Ease::Linear).SetLoops(c.loops, c.type).SetDelay(0.5f).OnStepComplete([&] {
            ++steps;
        });
        app.Step(5, kDt);
        EXPECT_EQ(t->localPosition().x, 0) << "still in its delay";
        app.Step(10, kDt);  // 1.5 s: one loop done
        EXPECT_NEAR(t->localPosition().x, c.afterLoop1, 1e-3f) << static_cast<int>(c.type);
        // One loop is already done, so this is one second more than the remaining loops need. The
        // step count must still equal c.loops.
        app.Step(10 * c.loops, kDt);
        EXPECT_EQ(t->localPosition().x, c.end) << static_cast<int>(c.type) << " x" << c.loops;
        EXPECT_EQ(steps, c.loops);
        EXPECT_FALSE(tw->IsActive());
    }
}

TEST_F(TweenTest, TimeScaleZeroStopsGameTimeTweensButNotRealTimeOnes) {
    Transform* game = MakeObject();
    Transform* real = MakeObject();
    // The returned handles are dropped at once and the tweens still run, so a caller need not hold
    // one to keep a tween going.
    tweens::LocalMove(*game, {1, 0, 0}, 1.0f)->SetEase(Ease::Linear);
    tweens::LocalMove(*real, {1, 0, 0}, 1.0f)->SetEase(Ease::Linear).SetUpdate(true);
    Time::SetTimeScale(0);
    app.Step(5, kDt);
    EXPECT_EQ(game->localPosition().x, 0);
    EXPECT_NEAR(real->localPosition().x, 0.5f, 1e-4f);
    // Two steps at scale 2 are 0.4 s of game time but 0.2 s of real time, which takes the
    // real-time tween from 0.5 to 0.7.
    Time::SetTimeScale(2);
    app.Step(2, kDt);
    EXPECT_NEAR(game->localPosition().x, 0.4f, 1e-4f);
    EXPECT_NEAR(real->localPosition().x, 0.7f, 1e-4f);
    Time::SetTimeScale(1);
}

TEST_F(TweenTest, ADestroyedTargetEndsTheTweenWithoutCallbacks) {
    Transform* t = MakeObject();
    int calls = 0;
    auto tw = tweens::LocalMove(*t, {1, 0, 0}, 1.0f);
    tw->OnUpdate([&] { ++calls; }).OnComplete([&] { ++calls; });
    app.Step(1, kDt);
    EXPECT_EQ(calls, 1);
    // The target goes away between two steps. The next step must notice this and end the tween
    // without an update or a completion, so the count stays at 1.
    Object::DestroyImmediate(t->gameObject());
    app.Step(20, kDt);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tw->IsActive());
    tw->Kill(true);  // a killed tween ignores it
    EXPECT_EQ(calls, 1);

    // A material that its owners dropped ends a colour tween the same way.
    auto material = std::make_shared<Material>();
    auto colour = tweens::MaterialColor(material, Color{0, 0, 0, 1}, 1.0f);
    colour->OnComplete([&] { ++calls; });
    // This drops the last owner outside the tween. If the tween owned the material too, it would
    // run to its end and OnComplete would raise the count to 2.
    material.reset();
    app.Step(20, kDt);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(colour->IsActive());
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
    Transform* a = MakeObject();
    Transform* b = MakeObject();
    int completes = 0;
    auto ta = tweens::LocalMove(*a, {4, 0, 0}, 1.0f);
    auto tb = tweens::LocalMove(*b, {4, 0, 0}, 1.0f);
    ta->OnComplete([&] { ++completes; });
    tb->OnComplete([&] { ++completes; }).SetLoops(-1, LoopType::Yoyo);
    app.Step(2, kDt);
    // Read before the kill and compared exactly later: Kill(false) leaves the object where it is,
    // while Kill(true) moves it to the end and calls OnComplete, which accounts for the single
    // completion.
    const float stopped = a->localPosition().x;
    ta->Kill(false);
    tb->Kill(true);
    app.Step(5, kDt);
    EXPECT_EQ(a->localPosition().x, stopped);
    EXPECT_EQ(b->localPosition().x, 4) << "an endless tween completes its current loop";
    EXPECT_EQ(completes, 1);

    // Pause and play.
    Transform* c = MakeObject();
    auto tc = tweens::LocalMove(*c, {1, 0, 0}, 1.0f);
    // Paused before its first step, so the three steps that follow add no time. After Play the
    // position is 0.3, not 0.6.
    tc->SetEase(Ease::Linear).Pause();
    app.Step(3, kDt);
    EXPECT_EQ(c->localPosition().x, 0);
    tc->Play();
    app.Step(3, kDt);
    EXPECT_NEAR(c->localPosition().x, 0.3f, 1e-4f);
}

TEST_F(TweenTest, SequenceRunsItsItemsInTurnThenItsOwnCompletion) {
    Transform* t = MakeObject();
    std::vector<std::string> calls;
    auto seq = tweens::NewSequence();
    auto first = tweens::LocalMove(*t, {1, 0, 0}, 0.5f);
    auto second = tweens::LocalMove(*t, {1, 2, 0}, 0.5f);
    first->OnComplete([&] { calls.push_back("first"); });
    EXPECT_TRUE(seq->Append(first));
    EXPECT_TRUE(seq->AppendCallback([&] { calls.push_back("call"); }));
    EXPECT_TRUE(seq->Append(second));
    seq->OnComplete([&] { calls.push_back("sequence"); });
    // A tween belongs to at most one sequence. The refused append must not lengthen this one
    // either: 0.5 + 0 + 0.5 stays 1.0.
    EXPECT_FALSE(seq->Append(first)) << "already in a sequence";
    EXPECT_FLOAT_EQ(seq->duration(), 1.0f);
    EXPECT_EQ(TweenManager::ActiveCount(), 1) << "only the sequence is stepped by the manager";

    // At 0.6 s the first move and the callback at 0.5 s are done and the second move is 0.1 s in.
    // It reads its start when it begins; a start taken at creation would be x = 0, and x would not
    // be exactly 1 here.
    app.Step(6, kDt);
    EXPECT_EQ(t->localPosition().x, 1) << "the first move ended";
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "call"}));
    EXPECT_GT(t->localPosition().y, 0) << "the second one started from where the first ended";
    app.Step(5, kDt);
    EXPECT_EQ(t->localPosition(), (Vector3{1, 2, 0}));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "call", "sequence"}));
    EXPECT_FALSE(seq->IsActive());
    EXPECT_FALSE(seq->Append(tweens::LocalMove(*t, {}, 1))) << "a finished sequence takes no more";
}

TEST_F(TweenTest, LoopingSequenceRerunsItsCalls) {
    int calls = 0;
    auto seq = tweens::NewSequence();
    seq->AppendCallback([&] { ++calls; });
    // The interval gives each loop its length. The calls come at 0, 0.5 and 1.0 s, and the 2 s
    // stepped here must not add a fourth when the sequence ends at 1.5 s.
    seq->AppendInterval(0.5f);
    seq->SetLoops(3);
    app.Step(20, kDt);
    EXPECT_EQ(calls, 3);
}

TEST_F(TweenTest, PathThroughWaypointsWithWaypointCalls) {
    Transform* t = MakeObject();
    std::vector<int> reached;
    auto path = tweens::Path(*t, {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, 3.0f, PathType::Linear,
                             PathMode::Full3D, 10, true);
    path->SetEase(Ease::Linear);
    // The object's own position counts as point 0, so three waypoints report the indices 0 to 3.
    path->OnWaypointChange([&](int i) { reached.push_back(i); });
    app.Step(15, kDt);  // 1.5 of 3 s: halfway along the length of 3, on the middle segment
    ExpectNear(t->localPosition(), {1, 0.5f, 0});
    app.Step(20, kDt);
    EXPECT_EQ(t->localPosition(), (Vector3{2, 1, 0}));
    EXPECT_EQ(reached, (std::vector<int>{0, 1, 2, 3}));

    // A curved path passes through its waypoints.
    Transform* c = MakeObject();
    auto curve = tweens::Path(*c, {{1, 1, 0}, {2, 0, 0}}, 1.0f, PathType::CatmullRom,
                              PathMode::Ignore, 50, true);
    curve->SetEase(Ease::Linear);
    app.Step(1, kDt);
    bool nearMiddle = false;
    // Samples the curve frame by frame, since the frame on which it passes the middle waypoint is
    // not fixed here. One sample within 0.1 is enough, and the eleven steps in all run past the 1
    // s duration.
    for (int i = 0; i < 10; ++i) {
        app.Step(1, kDt);
        if ((c->localPosition() - Vector3{1, 1, 0}).Length() < 0.1f) nearMiddle = true;
    }
    EXPECT_TRUE(nearMiddle);
    EXPECT_EQ(c->localPosition(), (Vector3{2, 0, 0}));
}

TEST_F(TweenTest, ShakeStaysInItsStrengthAndEndsOnTheStart) {
    // A fixed seed makes the random offsets the same on each run.
    TweenManager::Seed(7);
    Transform* t = MakeObject({5, 5, 5});
    auto shake = tweens::ShakePosition(*t, 1.0f, {1, 2, 0}, 10, 90, false, true);
    bool moved = false;
    // Nine steps stop short of the 1 s duration. Each axis is bounded by its own strength, so z,
    // with strength 0, must not move at all; moved keeps a shake that does nothing from passing.
    for (int i = 0; i < 9; ++i) {
        app.Step(1, kDt);
        const Vector3 d = t->localPosition() - Vector3{5, 5, 5};
        EXPECT_LE(std::fabs(d.x), 1.0001f);
        EXPECT_LE(std::fabs(d.y), 2.0001f);
        EXPECT_EQ(d.z, 0);
        if (d.Length() > 0.01f) moved = true;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(shake->offsets().size(), 10u);
    app.Step(3, kDt);
    EXPECT_EQ(t->localPosition(), (Vector3{5, 5, 5}));
}

TEST_F(TweenTest, RotationModes) {
    // The start is 10 degrees about z. Fast and FastBeyond360 take the end as an absolute angle,
    // while the two AxisAdd modes add it to the start: 10 + 30 = 40.
    struct Case {
        RotateMode mode;
        Vector3 end;
        Vector3 expected;
    } cases[] = {{RotateMode::Fast, {0, 0, 270}, {0, 0, 270}},
                 {RotateMode::FastBeyond360, {0, 0, 90}, {0, 0, 90}},
                 {RotateMode::LocalAxisAdd, {0, 0, 30}, {0, 0, 40}},
                 {RotateMode::WorldAxisAdd, {0, 0, 30}, {0, 0, 40}}};
    for (const Case& c : cases) {
        Transform* t = MakeObject();
        t->SetLocalEulerAngles({0, 0, 10});
        tweens::LocalRotate(*t, c.end, 0.5f, c.mode);
        app.Step(3, kDt);
        const Vector3 mid = t->localEulerAngles();
        app.Step(5, kDt);
        ExpectNear(t->localEulerAngles(), c.expected, 1e-2f);
        // Going down covers 100 degrees and going up 260. A tween that took the long way would
        // show an angle between 10 and 270 in mid-turn.
        if (c.mode == RotateMode::Fast) {
            // The short way from 10 to 270 goes down through 0.
            EXPECT_TRUE(mid.z < 10 || mid.z > 270) << mid.z;
        }
    }
}

TEST_F(TweenTest, ValueTweensAndRefusedInput) {
    std::vector<float> floats;
    std::vector<int> ints;
    tweens::Float(0, 1, 0.2f, [&](const float& v) { floats.push_back(v); })->SetEase(Ease::Linear);
    tweens::Int(0, 10, 0.3f, [&](const int& v) { ints.push_back(v); })->SetEase(Ease::Linear);
    CanvasGroup* group = GameObject::CreateUi("group")->AddComponent<CanvasGroup>();
    tweens::Alpha(*group, 0.25f, 0.2f);
    // The float tween ends on its second step, so the third must not call its setter again. Int
    // values are rounded to the nearest: 3.33 gives 3 and 6.67 gives 7.
    app.Step(3, kDt);
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_NEAR(floats[0], 0.5f, 1e-5f);
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(ints, (std::vector<int>{3, 7, 10}));
    EXPECT_EQ(group->alpha(), 0.25f);

    // Placed before the refused calls so that it sees their warnings. A refused factory returns an
    // empty handle and registers nothing, which the final active count of 0 confirms.
    LogCapture log;
    Transform* t = MakeObject();
    const float nan = std::nanf("");
    EXPECT_FALSE(tweens::LocalMove(*t, {nan, 0, 0}, 1));
    EXPECT_FALSE(tweens::LocalMove(*t, {0, 0, 0}, INFINITY));
    EXPECT_FALSE(tweens::Path(*t, {{0, nan, 0}}, 1));
    EXPECT_FALSE(tweens::Float(0, nan, 1, nullptr));
    EXPECT_TRUE(
        log.Contains(LogSeverity::Warning, "LocalMove: refused a NaN or infinite end value"));
    EXPECT_TRUE(log.Contains(LogSeverity::Warning, "Path: refused a NaN or infinite waypoint"));
    EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

TEST_F(TweenTest, CurveEaseAndZeroDuration) {
    Transform* t = MakeObject();
    auto curve = std::make_shared<AnimationCurve>(
        std::vector<Keyframe>{{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
    auto tw = tweens::LocalMove(*t, {2, 0, 0}, 1.0f);
    tw->SetEase(curve);
    // The curve's value is used as the fraction of the way. At 0.5 s it is 1, so x is at its full
    // 2 although half the duration is left.
    app.Step(5, kDt);
    EXPECT_NEAR(t->localPosition().x, 2, 1e-4f) << "the curve's peak at half time";

    Transform* z = MakeObject();
    int completes = 0;
    // A zero duration still completes during a step and not inside the factory, which leaves time
    // to attach OnComplete.
    tweens::LocalMove(*z, {1, 1, 1}, 0)->OnComplete([&] { ++completes; });
    app.Step(1, kDt);
    EXPECT_EQ(z->localPosition(), (Vector3{1, 1, 1}));
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, CallbacksMayKillAddOrClearTweensWhileTheyAreStepped) {
    Transform* t = MakeObject();
    std::shared_ptr<Tween> added;
    int addedSteps = 0;
    auto self = tweens::LocalMove(*t, {1, 0, 0}, 1.0f);
    // This runs while the manager is going through its tweens, so it both ends the current one and
    // adds another in the middle of that pass.
    self->OnUpdate([&] {
        self->Kill(false);  // kills itself from inside its own step
        added = tweens::Float(0, 1, 1.0f, [&](const float&) { ++addedSteps; });
    });
    app.Step(1, kDt);
    EXPECT_FALSE(self->IsActive());
    EXPECT_EQ(addedSteps, 0) << "a tween added during the step runs from the next one";
    app.Step(1, kDt);
    EXPECT_EQ(addedSteps, 1);

    // Clearing from a callback ends every tween, the calling one included, without a crash.
    auto clearing = tweens::LocalMove(*t, {2, 0, 0}, 1.0f);
    clearing->OnUpdate([] { TweenManager::Clear(); });
    auto other = tweens::LocalMove(*MakeObject(), {2, 0, 0}, 1.0f);
    // The first step clears the list from inside clearing's own update. The local handles keep the
    // objects alive, so IsActive can still be asked; added had most of its second left and ends
    // only because of Clear.
    app.Step(2, kDt);
    EXPECT_FALSE(clearing->IsActive());
    EXPECT_FALSE(other->IsActive());
    EXPECT_FALSE(added->IsActive());
    EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

TEST_F(TweenTest, AnEndedTweenLetsGoOfItsCallbacks) {
    // A callback that holds its own tween (as a script closure over its handle does) must not
    // keep it alive once it has ended.
    std::weak_ptr<Tween> watched;
    {
        auto tw = tweens::LocalMove(*MakeObject(), {1, 0, 0}, 0.2f);
        // Capturing tw by value makes a cycle: the tween owns the callback and the callback owns
        // the tween. It breaks only if the tween releases its callbacks when it ends; the killed
        // path below builds the same cycle through its waypoint callback.
        tw->OnComplete([tw] {});
        watched = tw;
        auto killed = tweens::Path(*MakeObject(), {{1, 0, 0}}, 1.0f);
        killed->OnWaypointChange([killed](int) {});
        killed->Kill();
    }
    app.Step(5, kDt);
    // The inner scope has already dropped the local handle, so expiry means that neither the
    // manager nor the callback still owns the tween.
    EXPECT_TRUE(watched.expired());
}

}  // namespace
