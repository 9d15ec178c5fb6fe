#pragma once
// App: the frame loop of the engine.
//
// One frame, in this order:
//   1. input: quit requests from signals, work posted from other threads (App::Post), due
//      events of the input file, then Input::BeginFrame; asynchronous scene loads advance;
//   2. Start of components that have not started, then FixedUpdate once per 0.02 game seconds
//      that have passed;
//   3. Update of every enabled component on an active object, in creation order, then the
//      tweens (TweenManager::Step: game-time ones by deltaTime, real-time ones unscaled);
//   4. routines waiting for the next frame, game seconds, real seconds or a predicate;
//   5. LateUpdate;
//   6. the interface pass (OnGUI);
//   7. routines waiting for the end of the frame;
//   8. deferred destructions (Object::Destroy), then a scene load requested during the frame;
//   9. the frame-end hook; a requested quit then runs OnApplicationQuit on every enabled
//      component, destroys every object (OnDisable, OnDestroy), stops every routine and ends
//      the loop.
//
// Two ways to run frames: Step(frames, dt) on a virtual clock (tests: dt seconds of game and
// real time per frame, no waiting), and Run() in real time, paced to targetFrameRate, until the
// application quits (App::Quit, an input-file "quit", SIGINT or SIGTERM). Use one or the other.
// Pausing (SetPaused) only sends OnApplicationPause; frames keep running.
//
// One App at a time; its destructor destroys every object that is left and resets the clocks,
// input and the scene manager's state. Everything here is main thread only except Post and Quit.

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/input/InputScript.h"

namespace engine {

class InputPlayer;

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The App that runs now, or nullptr.
    static App* Current();

    // Runs `frames` frames of `dt` seconds each on the virtual clock; stops early once the
    // application has quit. Returns the number of frames run.
    int Step(int frames = 1, float dt = 1.0f / 60.0f);
    // Runs in real time until the application quits; SIGINT and SIGTERM quit cleanly while it
    // runs. Returns 0.
    int Run();

    // Asks the application to quit at the end of the current frame (or of the next one when
    // called between frames). Safe to call from any thread.
    static void Quit();
    static bool isQuitRequested();
    // True once the quit sequence has run; no more frames run after that.
    bool hasQuit() const { return quitDone_; }

    static void SetPaused(bool paused);  // sends OnApplicationPause when it changes
    static bool isPaused();
    static void SetFocus(bool focused);  // sends OnApplicationFocus when it changes
    static bool isFocused();

    // Queues work to run on the main thread at the next frame's input stage; an exception from
    // it is logged. Safe to call from any thread.
    static void Post(std::function<void()> work);

    // Frames per second that Run() aims at; 0 or less means the default of 60.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Timed input events (see InputScript.h), played against realtimeSinceStartup.
    void SetInputEvents(std::vector<InputEvent> events);
    // Called at the end of every frame, before a requested quit runs (stop conditions).
    void SetFrameEndHook(std::function<void()> hook);

private:
    void RunFrame(double unscaledDelta, double realNow);
    void ExecuteQuit();

    std::unique_ptr<InputPlayer> player_;
    std::function<void()> frameEndHook_;
    double virtualReal_ = 0;
    bool quitDone_ = false;
};

}  // namespace engine
