/*
 * Drives frames from either a virtual or a steady clock through the same RunFrame, which advances
 * Time, passes its values to the routine scheduler and then calls the subsystems in a fixed order.
 * Quit requests only set flags; the end of a frame, or the start of Step or Run, turns them into
 * ExecuteQuit, after which quitDone_ blocks further frames. Pause, focus, quit and frame-rate
 * state is file-wide, so the static methods work on it without an App instance.
 */
#include "engine/app/App.h"

// Threads: Post and Quit may be called from any thread. Posted work sits in a vector under one
// mutex; the input stage swaps it out under the lock and runs it after releasing it. The quit
// request and the signal flag are atomics; the signal handler only stores to its flag.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/app/InputPlayer.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiLoop.h"

namespace engine {
namespace {

App* g_current = nullptr;
std::atomic<bool> g_quitRequested{false};
std::atomic<bool> g_signalQuit{false};
bool g_paused = false;
bool g_focused = true;
int g_targetFrameRate = 60;

// Deliberately never destroyed: another thread (a network or Java thread) may still post while
// the process runs its static destructors at exit.
struct PostedWork {
    std::mutex mutex;
    std::vector<std::function<void()>> items;
};
PostedWork& Posted() {
    static PostedWork* posted = new PostedWork;
    return *posted;
}

extern "C" void OnQuitSignal(int) {
    g_signalQuit.store(true);
}

void RunPosted() {
    std::vector<std::function<void()>> work;
    {
        // Swapping under the lock lets an item call Post without deadlocking on the mutex; what it
        // posts lands in the emptied vector and runs in the next frame.
        std::lock_guard lock(Posted().mutex);
        work.swap(Posted().items);
    }
    for (auto& item : work) {
        try {
            if (item) item();
        } catch (const std::exception& e) {
            Log::Error(std::string("posted work failed: ") + e.what());
        } catch (...) {
            Log::Error("posted work failed");
        }
    }
}

}  // namespace

App::App() : player_(std::make_unique<InputPlayer>()) {
    if (g_current != nullptr) Log::Error("a second App was created while one exists");
    g_current = this;
    // These flags outlive an App, so a quit or pause left by an earlier one would otherwise carry
    // over; the target frame rate is not reset.
    g_quitRequested.store(false);
    g_signalQuit.store(false);
    g_paused = false;
    g_focused = true;
    Time::Reset();
    // Routines started before the first frame measure their waits from this App's clock, not
    // from where a previous App left it.
    RoutineScheduler::SetClock(Time::frameCount(), Time::timeAsDouble(), Time::realtimeAsDouble());
    Input::Reset();
    RegisterUiComponents();
}

App::~App() {
    if (!quitDone_) {
        World::DestroyAll();
        RoutineScheduler::Clear();
    }
    TweenManager::Clear();
    SceneManager::ResetState();
    World::DestroyAll();
    Input::Reset();
    Time::Reset();
    g_quitRequested.store(false);
    if (g_current == this) g_current = nullptr;
}

App* App::Current() {
    return g_current;
}

int App::Step(int frames, float dt) {
    int ran = 0;
    // A quit requested between frames takes effect here, so Step then runs no frame and returns 0.
    if (!quitDone_ && g_quitRequested.load()) ExecuteQuit();
    for (int i = 0; i < frames && !quitDone_; ++i) {
        virtualReal_ += dt;
        RunFrame(dt, virtualReal_);
        ++ran;
    }
    return ran;
}

int App::Run() {
    using Clock = std::chrono::steady_clock;
    struct sigaction action {
    }, oldInt{}, oldTerm{};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    const auto start = Clock::now();
    // Real time continues from where earlier Step calls left the virtual clock instead of dropping
    // back to zero.
    const double realOffset = virtualReal_;
    auto frameLength = [] { return std::chrono::duration<double>(1.0 / targetFrameRate()); };
    // Backdating the last frame by one frame length gives the first frame a delta of about 1/60 s
    // at the default rate instead of nearly zero.
    auto last = start - std::chrono::duration_cast<Clock::duration>(frameLength());
    auto next = start;
    if (!quitDone_ && g_quitRequested.load()) ExecuteQuit();
    while (!quitDone_) {
        const auto now = Clock::now();
        const double delta = std::chrono::duration<double>(now - last).count();
        last = now;
        // Only the delta is capped: after a 2 s stall game time gains at most 1/3 s at scale 1,
        // while real time moves the full 2 s.
        RunFrame(std::min<double>(delta, Time::maximumDeltaTime()),
                 realOffset + std::chrono::duration<double>(now - start).count());
        if (quitDone_) break;
        next += std::chrono::duration_cast<Clock::duration>(frameLength());
        const auto after = Clock::now();
        if (next < after) next = after;  // late: do not try to catch up
        // Sleeping in slices of at most 20 ms lets a signal end the wait early; the next frame
        // then picks up the flag and quits at its end.
        while (Clock::now() < next && !g_signalQuit.load()) {
            std::this_thread::sleep_until(
                std::min(next, Clock::now() + std::chrono::milliseconds(20)));
        }
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return 0;
}

void App::RunFrame(double unscaledDelta, double realNow) {
    World::SetInFrame(true);
    Time::Advance(unscaledDelta, realNow);
    RoutineScheduler::SetClock(Time::frameCount(), Time::timeAsDouble(), Time::realtimeAsDouble());

    if (g_signalQuit.exchange(false)) {
        Log::Info("quit signal received");
        Quit();
    }
    RunPosted();
    player_->PlayDue(Time::realtimeAsDouble());
    Input::BeginFrame();
    SceneManager::Tick();
    UiLoop::BeforeUpdate(Time::frameCount(), Time::unscaledTime(), Time::unscaledDeltaTime());

    World::StartPending();
    while (Time::BeginFixedStep())
        World::FixedUpdate();
    Time::EndFixedSteps();
    World::Update();
    TweenManager::Step(Time::deltaTime(), Time::unscaledDeltaTime());
    RoutineScheduler::RunFramePhase();
    World::LateUpdate();
    UiLoop::BeforeDraw();
    World::OnGUI();
    RoutineScheduler::RunEndOfFramePhase();

    World::FlushDestroyed();
    World::SetInFrame(false);
    SceneManager::ProcessPendingActivation();
    // A second flush handles destructions left by the scene activation, which would otherwise wait
    // for the next frame.
    World::FlushDestroyed();

    if (frameEndHook_) {
        try {
            frameEndHook_();
        } catch (const std::exception& e) {
            Log::Error(std::string("frame-end hook failed: ") + e.what());
        } catch (...) {
            Log::Error("frame-end hook failed");
        }
    }
    // Tested after the hook so that a Quit from the hook takes effect in this frame; reading the
    // signal flag too covers a signal that arrived mid-frame.
    if (g_quitRequested.load() || g_signalQuit.load()) ExecuteQuit();
}

void App::ExecuteQuit() {
    if (quitDone_) return;
    // Components hear of the quit while their objects still exist; quitDone_ is set last, so
    // hasQuit stays false during these callbacks.
    World::BroadcastQuit();
    World::DestroyAll();
    RoutineScheduler::Clear();
    TweenManager::Clear();
    SceneManager::ResetState();
    quitDone_ = true;
    Log::Info("application quit");
}

void App::Quit() {
    g_quitRequested.store(true);
}
bool App::isQuitRequested() {
    return g_quitRequested.load();
}

void App::SetPaused(bool paused) {
    if (g_paused == paused) return;
    // Stored before the broadcast, so a component that asks isPaused in its callback sees the new
    // state.
    g_paused = paused;
    World::BroadcastPause(paused);
}
bool App::isPaused() {
    return g_paused;
}

void App::SetFocus(bool focused) {
    if (g_focused == focused) return;
    g_focused = focused;
    World::BroadcastFocus(focused);
}
bool App::isFocused() {
    return g_focused;
}

void App::Post(std::function<void()> work) {
    std::lock_guard lock(Posted().mutex);
    Posted().items.push_back(std::move(work));
}

// Run asks again after each frame, so a new rate changes the next wait: 30 gives about 33.3 ms.
int App::targetFrameRate() {
    return g_targetFrameRate > 0 ? g_targetFrameRate : 60;
}
void App::SetTargetFrameRate(int fps) {
    g_targetFrameRate = fps;
}

void App::SetInputEvents(std::vector<InputEvent> events) {
    player_->SetEvents(std::move(events));
}

void App::SetFrameEndHook(std::function<void()> hook) {
    frameEndHook_ = std::move(hook);
}

}  // namespace engine
