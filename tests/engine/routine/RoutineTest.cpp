/*
 * Pins down the frame in which a waiting coroutine goes on, and what ends it early. The fixture's
 * tests start routines on a Host component, drive whole frames with App::Step (frame count,
 * seconds per frame), and compare the frame numbers collected by Mark with the expected ones. The
 * parameterised cases cover the kinds of wait; the other tests cover nesting, exceptions,
 * stopping, and destroyed or inactive owners. A routine that stops itself or destroys its owner
 * still runs up to its next co_await.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/GameObject.h"

namespace {

using engine::App;
using engine::GameObject;
using engine::Routine;

struct Host : engine::Component {};

// Members are public because the free coroutines below reach them through a pointer to the
// fixture.
class Routines : public ::testing::Test {
public:
    // Declared before host, so the App exists when host's initialiser creates its object.
    App app;
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    std::vector<int> marks;  // frame numbers at which a routine went on
    void Mark() { marks.push_back(engine::Time::frameCount()); }
};

// Each kind of wait, with the frame it resumes in (dt 0.25 s game and real time per frame).
struct WaitCase {
    const char* name;
    // Takes the fixture as an argument because the cases are built before any fixture exists.
    std::function<Routine(Routines*)> body;
    float timeScale;
    std::vector<int> frames;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

Routine WaitFrames(Routines* t) {
    co_await engine::NextFrame();
    t->Mark();
    co_await engine::NextFrame();
    t->Mark();
}
Routine WaitGameSeconds(Routines* t) {
    // With 0.25 s frames this ends in frame 2; at time scale 0.5 a frame adds only 0.125 s of game
    // time, so it ends in frame 4.
    co_await engine::WaitForSeconds(0.5f);
    t->Mark();
}
Routine WaitRealSeconds(Routines* t) {
    co_await engine::WaitForSecondsRealtime(0.5f);
    t->Mark();
}
Routine WaitEndOfFrame(Routines* t) {
    co_await engine::WaitForEndOfFrame();
    t->Mark();
    // Asked for at the end of frame 1, so it resumes at the end of frame 2, not again in the same
    // frame.
    co_await engine::WaitForEndOfFrame();
    t->Mark();
}
Routine WaitPredicate(Routines* t) {
    co_await engine::WaitUntil([] { return engine::Time::frameCount() >= 3; });
    t->Mark();
}

class RoutineWaits : public Routines, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaits, ResumeInTheExpectedFrame) {
    engine::Time::SetTimeScale(GetParam().timeScale);
    host->StartRoutine(GetParam().body(this));
    // Steps past the last expected frame, 4, so a surplus resume would show up as an extra mark.
    app.Step(6, 0.25f);
    EXPECT_EQ(marks, GetParam().frames);
}

// The case names become part of the test names, which must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Routine, RoutineWaits,
    ::testing::Values(WaitCase{"NextFrame", WaitFrames, 1, {1, 2}},
                      WaitCase{"GameSeconds", WaitGameSeconds, 1, {2}},
                      WaitCase{"GameSecondsAtHalfSpeed", WaitGameSeconds, 0.5f, {4}},
                      WaitCase{"RealSecondsIgnoreTheScale", WaitRealSeconds, 0.5f, {2}},
                      WaitCase{"EndOfFrame", WaitEndOfFrame, 1, {1, 2}},
                      WaitCase{"Predicate", WaitPredicate, 1, {3}}),
    [](const auto& info) { return std::string(info.param.name); });

Routine Child(Routines* t, int frames) {
    for (int i = 0; i < frames; ++i)
        co_await engine::NextFrame();
    t->Mark();
}

TEST_F(Routines, AwaitingAnotherRoutineResumesWhenItEnds) {
    host->StartRoutine([this]() -> Routine {
        co_await Child(this, 2);  // inline: ends in frame 2
        Mark();
        auto other = host->StartRoutine(Child(this, 2));  // started now, ends in frame 4
        co_await other;
        Mark();
    });
    app.Step(6, 0.1f);
    // Each child marks just before its parent, in the same frame: resuming the parent costs no
    // extra frame.
    EXPECT_EQ(marks, (std::vector<int>{2, 2, 4, 4}));
}

TEST_F(Routines, ExceptionEndsTheRoutineAndIsLogged) {
    engine::LogCapture capture;
    auto handle = host->StartRoutine(
        [this]() -> Routine {
            co_await engine::NextFrame();
            // Thrown in frame 1, inside app.Step, which must carry on rather than let the
            // exception out.
            throw std::runtime_error("routine broke");
            Mark();
        },
        "fragile");
    EXPECT_TRUE(handle.IsRunning());
    app.Step(3, 0.1f);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(marks.empty());
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "'fragile' ended by an exception"));
}

TEST_F(Routines, ExceptionOfAnInlineChildCanBeCaughtByTheParent) {
    host->StartRoutine([this]() -> Routine {
        try {
            // The child's exception comes out of this co_await in frame 1, so an ordinary try
            // block around it works.
            co_await [](Routines*) -> Routine {
                co_await engine::NextFrame();
                throw std::runtime_error("child");
            }(this);
        } catch (const std::runtime_error&) {
            Mark();
        }
    });
    app.Step(2, 0.1f);
    EXPECT_EQ(marks, (std::vector<int>{1}));
}

TEST_F(Routines, StopByNameHandleAndAll) {
    auto forever = [this]() -> Routine {
        for (;;) {
            co_await engine::NextFrame();
            Mark();
        }
    };
    host->StartRoutine(forever, "a");
    host->StartRoutine(forever, "a");
    auto b = host->StartRoutine(forever, "b");
    host->StartRoutine(forever, "c");
    EXPECT_EQ(engine::RoutineScheduler::Count(host->GetInstanceID()), 4);
    host->StopRoutine("a");
    EXPECT_EQ(engine::RoutineScheduler::Count(host->GetInstanceID()), 2);
    host->StopRoutine(b);
    EXPECT_FALSE(b.IsRunning());
    app.Step(1, 0.1f);
    EXPECT_EQ(marks.size(), 1u);  // only "c"
    host->StopAllRoutines();
    app.Step(1, 0.1f);
    EXPECT_EQ(marks.size(), 1u);
}

TEST_F(Routines, ARoutineMayStopItselfAndItsLocalsAreReleased) {
    // The token is moved into the closure below and only a weak pointer stays here, so an expired
    // watch proves that the closure was destroyed.
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    host->StartRoutine(
        [this, token = std::move(token)]() -> Routine {
            co_await engine::NextFrame();
            host->StopRoutine("self");
            Mark();  // runs up to the next wait
            co_await engine::NextFrame();
            Mark();
        },
        "self");
    app.Step(3, 0.1f);
    EXPECT_EQ(marks, (std::vector<int>{1}));
    EXPECT_TRUE(watch.expired());
}

TEST_F(Routines, RoutinesEndWhenTheirObjectIsDestroyedOrDeactivated) {
    auto counting = [this]() -> Routine {
        for (;;) {
            co_await engine::NextFrame();
            Mark();
        }
    };
    host->StartRoutine(counting);
    GameObject* other = GameObject::Create("other");
    auto* second = other->AddComponent<Host>();
    second->StartRoutine(counting);
    app.Step(1, 0.1f);
    EXPECT_EQ(marks.size(), 2u);
    // The deactivated host adds no mark in the next frame while the destroyed object adds one
    // last, which takes the total from 2 to 3.
    host->gameObject()->SetActive(false);
    engine::Object::Destroy(other);
    app.Step(1, 0.1f);  // the destroyed one still runs in its last frame
    EXPECT_EQ(marks.size(), 3u);
    app.Step(2, 0.1f);
    EXPECT_EQ(marks.size(), 3u);
    host->gameObject()->SetActive(true);
    app.Step(1, 0.1f);
    EXPECT_EQ(marks.size(), 3u);  // deactivation stopped it for good
    engine::LogCapture capture;
    host->gameObject()->SetActive(false);
    EXPECT_FALSE(host->StartRoutine(counting).valid());
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "inactive"));
}

TEST_F(Routines, DestroyingTheOwnerFromInsideItsRoutineIsSafe) {
    host->StartRoutine([this]() -> Routine {
        co_await engine::NextFrame();
        // Treat host as gone from here on; the rest of the routine must not use it.
        engine::Object::DestroyImmediate(host->gameObject());
        co_await engine::NextFrame();
        Mark();
    });
    app.Step(3, 0.1f);
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0);
}

TEST(RoutineScheduler, AwaitOutsideARunningRoutineDoesNotSuspend) {
    engine::LogCapture capture;
    bool ran = false;
    auto body = [&]() -> Routine {
        co_await engine::NextFrame();
        ran = true;
    };
    Routine routine = body();
    // Release hands the coroutine handle to the test, which must destroy it itself.
    auto handle = routine.Release();
    handle.resume();  // not started through the scheduler
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.done());
    handle.destroy();
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "outside a running routine"));
}

TEST(RoutineClock, ASecondAppMeasuresWaitsFromItsOwnStart) {
    {
        App first;
        first.Step(40, 0.25f);  // the first App's clock reaches 10 s
    }
    App second;
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    int resumedAt = -1;
    host->StartRoutine([&]() -> Routine {  // started before the second App's first frame
        co_await engine::WaitForSeconds(0.5f);
        resumedAt = engine::Time::frameCount();
    });
    second.Step(1, 0.25f);
    EXPECT_EQ(resumedAt, -1) << "the wait was measured from the previous App's clock";
    // Runs frames 2 and 3. The wait is over after 2 x 0.25 s; a deadline taken from the old clock,
    // 10.5 s, would leave resumedAt at -1.
    second.Step(2, 0.25f);
    EXPECT_EQ(resumedAt, 2);
}

}  // namespace
