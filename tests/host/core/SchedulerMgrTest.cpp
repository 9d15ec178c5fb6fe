/*
 * Tests named timers by stepping a real engine App in fixed frames and counting callbacks.
 * CreateScheduler files an entry under its name and returns its data, whose handle tells whether
 * the routine behind it still runs. An entry leaves the table when its name is stopped or reused,
 * or through StopAll, not when its routine ends. The manager sits on a game object that survives
 * scene loads, until GameMgr's Dispose ends it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "host/core/GameMgr.h"
#include "host/core/SchedulerMgr.h"
#include "host/logging/_l.h"
#include "support/host/HostSandbox.h"

namespace {

using host::SchedulerMgr;

// Frames of a tenth of a second, so that seconds read as frame counts.
constexpr float kDt = 0.1f;

class SchedulerMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::QuietLog();
        Step(1);  // the routine clock starts with this App's first frame
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }
    void Step(int frames) { app_.Step(frames, kDt); }

    // Declared before app_, so it is built first and destroyed last and also catches what the App
    // logs at its start and end.
    engine::LogCapture capture_;
    engine::App app_;
};

TEST_F(SchedulerMgrTest, OneCallAtOnceThenRoutineEndsAfterInterval) {
    int calls = 0;
    // The arguments are name, start wait, number of calls, interval and callback, with times in
    // seconds.
    auto data = SchedulerMgr::Instance()->CreateScheduler("once", 0, 1, 1.0f, [&] { ++calls; });
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(calls, 1);  // no start wait: called inside CreateScheduler's first run
    EXPECT_TRUE(data->handle.IsRunning());
    Step(5);
    EXPECT_TRUE(data->handle.IsRunning());
    // The routine waits out one interval even after its last call: at 0.5 s it still runs, at 1.1
    // s it has ended.
    Step(6);
    EXPECT_FALSE(data->handle.IsRunning());
    EXPECT_EQ(calls, 1);
    // An ended entry stays until its name is stopped; stopping it again is harmless.
    EXPECT_EQ(SchedulerMgr::Instance()->schedulers.count("once"), 1u);
    SchedulerMgr::Instance()->Stop("once");
    SchedulerMgr::Instance()->Stop("once");
    SchedulerMgr::Instance()->Stop("never-created");
    EXPECT_TRUE(SchedulerMgr::Instance()->schedulers.empty());
}

TEST_F(SchedulerMgrTest, StartWaitThenRepeatsRunCountTimes) {
    int calls = 0;
    SchedulerMgr::Instance()->CreateScheduler("rep", 3.0f, 5, 1.0f, [&] { ++calls; });
    // 2.9 s is just short of the 3 s wait and 3.1 s just past it. Frame 30 itself is avoided,
    // because summed float steps may land on either side of 3.
    Step(29);
    EXPECT_EQ(calls, 0);
    Step(2);
    EXPECT_EQ(calls, 1);
    // Reaches 8.1 s. The calls fall near 3, 4, 5, 6 and 7 s, and a sixth would be due near 8, so
    // the count is what stops them.
    Step(50);
    EXPECT_EQ(calls, 5);
}

TEST_F(SchedulerMgrTest, ReplacedWithinStartWaitNeverCallsOld) {
    int oldCalls = 0, newCalls = 0;
    auto* mgr = SchedulerMgr::Instance();
    auto old = mgr->CreateScheduler("x", 3.0f, 1, 1.0f, [&] { ++oldCalls; });
    // At 2 s the old entry is still waiting. The new one starts its own 3 s wait and fires near 5
    // s, within the 40 frames that follow.
    Step(20);
    auto fresh = mgr->CreateScheduler("x", 3.0f, 1, 1.0f, [&] { ++newCalls; });
    EXPECT_FALSE(old->handle.IsRunning());
    EXPECT_EQ(mgr->schedulers.at("x"), fresh);
    Step(40);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);
}

TEST_F(SchedulerMgrTest, EndlessZeroIntervalCallsOncePerFrameUntilStopped) {
    int calls = 0;
    auto* mgr = SchedulerMgr::Instance();
    // A count of 0 means no limit and an interval of 0 means the next frame: one call at once plus
    // ten frames gives 11.
    mgr->CreateScheduler("tick", 0, 0, 0, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    Step(10);
    EXPECT_EQ(calls, 11);
    mgr->Stop("tick");
    Step(5);
    EXPECT_EQ(calls, 11);
}

TEST_F(SchedulerMgrTest, RefusesBadNameAndMissingCallback) {
    auto* mgr = SchedulerMgr::Instance();
    // A refused call returns null and leaves nothing in the table.
    EXPECT_EQ(mgr->CreateScheduler("", 0, 1, 0, [] {}), nullptr);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "The name is illegal"));
    EXPECT_EQ(mgr->CreateScheduler("cb", 0, 1, 0, nullptr), nullptr);
    EXPECT_TRUE(
        capture_.Contains(engine::LogSeverity::Error, "The name[cb] SchedulerCallback is null"));
    EXPECT_TRUE(mgr->schedulers.empty());
}

TEST_F(SchedulerMgrTest, ThrowingCallbackIsLoggedAndKeepsRepeating) {
    int calls = 0;
    // The first throw happens inside CreateScheduler and must not reach its caller. A call that
    // throws still counts, so five frames give three calls and no more.
    SchedulerMgr::Instance()->CreateScheduler("boom", 0, 3, 0, [&] {
        ++calls;
        throw std::runtime_error("callback failed");
    });
    Step(5);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "callback failed"));
}

TEST_F(SchedulerMgrTest, CallbackMayStopItsOwnEntry) {
    int calls = 0;
    auto* mgr = SchedulerMgr::Instance();
    mgr->CreateScheduler("self", 0, 0, 0, [&] {
        // The second call comes from a frame, not from CreateScheduler, so Stop removes the entry
        // while its own callback is still running.
        if (++calls == 2) SchedulerMgr::Instance()->Stop("self");
    });
    Step(5);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(mgr->schedulers.empty());
}

TEST_F(SchedulerMgrTest, StopAllEndsEntriesAndHostedRoutines) {
    auto* mgr = SchedulerMgr::Instance();
    int calls = 0;
    bool hostedDone = false;
    mgr->CreateScheduler("a", 0, 0, 0, [&] { ++calls; });
    mgr->CreateScheduler("b", 1.0f, 1, 0, [&] { ++calls; });
    // Runs on the manager without an entry in the table, so StopAll must end more than the named
    // entries.
    auto hosted = mgr->StartRoutine([&]() -> engine::Routine {
        co_await engine::WaitForSeconds(1.0f);
        hostedDone = true;
    });
    mgr->StopAll();
    EXPECT_TRUE(capture_.Contains("SchedulerMgr StopAll"));
    EXPECT_TRUE(mgr->schedulers.empty());
    EXPECT_FALSE(hosted.IsRunning());
    // Two seconds, well past the one-second waits of "b" and the hosted routine.
    Step(20);
    EXPECT_EQ(calls, 1);  // only "a"'s immediate first call
    EXPECT_FALSE(hostedDone);
}

TEST_F(SchedulerMgrTest, InstanceSurvivesAndDisposeOrTeardownStartsFresh) {
    auto* first = SchedulerMgr::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "SchedulerMgr");
    EXPECT_TRUE(first->gameObject()->survivesSceneLoad());
    EXPECT_EQ(SchedulerMgr::Instance(), first);

    int calls = 0;
    auto data = first->CreateScheduler("t", 0, 0, 0, [&] { ++calls; });
    // The id is kept because `first` must not be used once its object is gone, and a new object
    // could get the same address.
    const auto firstId = first->GetInstanceID();
    // The application manager's teardown ends the scheduler with everything on it.
    host::GameMgr::SetEntranceSource([] { return std::string("test"); });
    // With a non-empty entrance the manager doesn't read Library/runMode.dat, so the working
    // folder has no influence here.
    host::GameMgr::Instance().Dispose();
    EXPECT_FALSE(data->handle.IsRunning());
    Step(3);
    EXPECT_EQ(calls, 1);
    auto* second = SchedulerMgr::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetInstanceID(), firstId);
    EXPECT_TRUE(second->schedulers.empty());
    // The manager and its entrance source outlive the fixture, so the test clears them itself.
    host::GameMgr::DropInstance();
    host::GameMgr::SetEntranceSource({});
}

}  // namespace
