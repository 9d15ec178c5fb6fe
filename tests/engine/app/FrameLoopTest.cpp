/*
 * Drives App frame by frame and checks which component callbacks run, in what order and at what
 * game time. Recorder components append to one shared list, which the fixture empties before each
 * test and the tests compare with the expected sequence. Most tests call Step with a frame count
 * and a fixed frame length, so the results do not depend on the machine's speed; the last two use
 * Run, the real-time loop, and end it from a frame-end hook.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace {

using engine::App;
using engine::GameObject;

// One list for all recorders, so the order between different components shows as well as the order
// within one.
std::vector<std::string> g_calls;

// Records every callback as "<tag>.<callback>".
class Recorder : public engine::Component {
public:
    // Tests set this after AddComponent has returned, so Awake and OnEnable are still recorded
    // under "r".
    std::string tag = "r";

protected:
    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override {
        Record("Start");
        StartRoutine([this]() -> engine::Routine { return Loop(); });
    }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override { Record("Update"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnGUI() override { Record("OnGUI"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Record(paused ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool focused) override { Record(focused ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Record("Quit"); }

private:
    void Record(const std::string& what) { g_calls.push_back(tag + "." + what); }
    // Never finishes by itself. It waits before it records, so the frame that runs Start gets no
    // entry from it; each later full frame gets one entry after Update and one after OnGUI.
    engine::Routine Loop() {
        for (;;) {
            co_await engine::NextFrame();
            Record("NextFrame");
            co_await engine::WaitForEndOfFrame();
            Record("EndOfFrame");
        }
    }
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    App app;
};

TEST_F(FrameLoop, OneFrameRunsThePassesInOrder) {
    GameObject::Create("a")->AddComponent<Recorder>();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    g_calls.clear();
    app.Step(1, 0.02f);  // one fixed step fits
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.Update",
                                                 "r.LateUpdate", "r.OnGUI"}));
    g_calls.clear();
    // Start does not repeat, and the routine begun in the first frame now passes its first wait:
    // it resumes between Update and LateUpdate, then again after OnGUI.
    app.Step(1, 0.02f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.NextFrame",
                                                 "r.LateUpdate", "r.OnGUI", "r.EndOfFrame"}));
}

TEST_F(FrameLoop, ComponentsUpdateInCreationOrderAndLateComersStartNextFrame) {
    struct Spawner : engine::Component {
        void Update() override {
            g_calls.push_back("spawner");
            if (!spawned) {
                spawned = true;
                // Created in the middle of an Update pass: the new component must not join that
                // pass, and its Start waits for the next frame.
                GameObject::Create("late")->AddComponent<Recorder>()->tag = "late";
            }
        }
        bool spawned = false;
    };
    GameObject::Create("first")->AddComponent<Recorder>()->tag = "first";
    GameObject::Create("spawner")->AddComponent<Spawner>();
    GameObject::Create("second")->AddComponent<Recorder>()->tag = "second";
    app.Step(1, 0.01f);
    std::vector<std::string> updates;
    for (const auto& call : g_calls) {
        // The suffix "Update" also matches FixedUpdate and LateUpdate. A frame of 0.01 s is only
        // half a fixed step of 0.02 s, so no FixedUpdate shows up in the expected list.
        if (call.ends_with("Update") || call == "spawner" || call.ends_with("Start")) {
            updates.push_back(call);
        }
    }
    EXPECT_EQ(updates,
              (std::vector<std::string>{"first.Start", "second.Start", "first.Update", "spawner",
                                        "second.Update", "first.LateUpdate", "second.LateUpdate"}));
    g_calls.clear();
    app.Step(1, 0.01f);
    // The late Start comes before any update of the older components in that frame.
    EXPECT_EQ(g_calls.front(), "late.Start");
}

TEST_F(FrameLoop, FixedUpdateRunsOncePerFiftiethOfGameTime) {
    struct Counter : engine::Component {
        void FixedUpdate() override { ++fixed; }
        int fixed = 0;
    };
    auto* counter = GameObject::Create("c")->AddComponent<Counter>();
    // Each frame holds two and a half steps of 0.02 s, so the count reaches 25 only if the
    // remainder carries over to the next frame.
    app.Step(10, 0.05f);  // 0.5 game seconds
    EXPECT_EQ(counter->fixed, 25);
    // At scale zero game time stands still, so ten more frames add no fixed step.
    engine::Time::SetTimeScale(0);
    app.Step(10, 0.05f);
    EXPECT_EQ(counter->fixed, 25);
}

TEST_F(FrameLoop, TimeFollowsTheVirtualClockAndTheScale) {
    app.Step(4, 0.25f);
    EXPECT_EQ(engine::Time::frameCount(), 4);
    EXPECT_FLOAT_EQ(engine::Time::time(), 1.0f);
    // Two frames of 0.25 s at half speed add 2 x 0.125 = 0.25 s to game time (1.0 to 1.25), while
    // the unscaled clocks gain the full 0.5 s (1.0 to 1.5).
    engine::Time::SetTimeScale(0.5f);
    app.Step(2, 0.25f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.125f);
    EXPECT_FLOAT_EQ(engine::Time::time(), 1.25f);
    EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 1.5f);
    EXPECT_FLOAT_EQ(engine::Time::realtimeSinceStartup(), 1.5f);
}

TEST_F(FrameLoop, ExceptionInUpdateIsLoggedAndTheOthersRun) {
    struct Thrower : engine::Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    engine::LogCapture capture;
    // The thrower is created first, so it updates first and its exception comes before the
    // recorder's turn.
    GameObject::Create("bad")->AddComponent<Thrower>();
    GameObject::Create("good")->AddComponent<Recorder>();
    app.Step(1, 0.01f);
    EXPECT_TRUE(capture.Contains(engine::LogSeverity::Error, "boom"));
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "r.Update"), g_calls.end());
}

TEST_F(FrameLoop, QuitRunsQuitCallbacksThenDestroysEverythingThenStops) {
    GameObject* keep = GameObject::Create("keep");
    keep->AddComponent<Recorder>()->tag = "keep";
    engine::Object::DontDestroyOnLoad(keep);
    GameObject::Create("other")->AddComponent<Recorder>()->tag = "other";
    app.Step(1, 0.01f);
    g_calls.clear();
    struct Quitter : engine::Component {
        void Update() override { App::Quit(); }
    };
    GameObject::Create("quitter")->AddComponent<Quitter>();
    // Step returns the number of frames it ran: the quit comes in the first of the five, so the
    // other four are dropped.
    EXPECT_EQ(app.Step(5, 0.01f), 1);
    EXPECT_TRUE(app.hasQuit());
    // Quitter records nothing, so the last six entries are three callbacks for each of the two
    // recorders. Both hear Quit before the first teardown, and the object marked DontDestroyOnLoad
    // is torn down as well.
    std::vector<std::string> tail(g_calls.end() - 6, g_calls.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"keep.Quit", "other.Quit", "keep.OnDisable",
                                        "keep.OnDestroy", "other.OnDisable", "other.OnDestroy"}));
    EXPECT_EQ(engine::World::ObjectCount(), 0u);
    EXPECT_EQ(app.Step(1, 0.01f), 0);
}

TEST_F(FrameLoop, PauseAndFocusReachComponentsOnce) {
    GameObject::Create("a")->AddComponent<Recorder>();
    g_calls.clear();
    App::SetPaused(true);
    // A repeated state is not reported again. No frame is stepped here, so the callbacks must run
    // inside the setters.
    App::SetPaused(true);
    App::SetPaused(false);
    App::SetFocus(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Pause", "r.Resume", "r.Blur"}));
}

TEST_F(FrameLoop, PostedWorkFromAnotherThreadRunsOnTheNextFrame) {
    int ran = 0;
    std::thread poster([&] { App::Post([&] { ++ran; }); });
    // After the join the work has certainly been posted, so a zero count shows that Post only
    // queues it and leaves the running to Step.
    poster.join();
    EXPECT_EQ(ran, 0);
    app.Step(1, 0.01f);
    EXPECT_EQ(ran, 1);
}

TEST_F(FrameLoop, InputEventsPlayAtTheirTime) {
    std::string error;
    auto events = engine::InputScript::Parse("0.10 pause\n0.30 resume\n0.50 quit\n", error);
    ASSERT_TRUE(events) << error;
    GameObject::Create("a")->AddComponent<Recorder>();
    app.SetInputEvents(*events);
    g_calls.clear();
    // Two frames reach 0.10 s, the time of the pause event; the resume at 0.30 s is still ahead.
    app.Step(2, 0.05f);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.Pause"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.Resume"), 0);
    // Two frames have already run, and 0.5 s is ten frames of 0.05 s, so eight remain out of the
    // hundred asked for.
    EXPECT_EQ(app.Step(100, 0.05f), 8);  // quits in the frame at 0.5 s
}

TEST_F(FrameLoop, RealTimeRunEndsOnQuitFromTheLoop) {
    // At 200 frames a second the five frames take about 25 ms of real time. The rate is set
    // through a static call and not through the fixture's App, so the test sets 60 again at its
    // end.
    App::SetTargetFrameRate(200);
    int frames = 0;
    app.SetFrameEndHook([&] {
        if (++frames == 5) App::Quit();
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(frames, 5);
    EXPECT_GT(engine::Time::realtimeSinceStartup(), 0.0f);
    App::SetTargetFrameRate(60);
}

TEST_F(FrameLoop, SigtermQuitsTheRealTimeLoop) {
    App::SetTargetFrameRate(200);
    GameObject::Create("a")->AddComponent<Recorder>();
    int frames = 0;
    app.SetFrameEndHook([&] {
        // The signal is handled before raise returns, and its default action would end the
        // process, so this relies on the loop having a handler in place. The checks below show
        // that it leads to the ordinary quit, with callbacks and teardown.
        if (++frames == 3) std::raise(SIGTERM);
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "r.Quit"), g_calls.end());
    EXPECT_EQ(engine::World::ObjectCount(), 0u);
    App::SetTargetFrameRate(60);
}

}  // namespace
