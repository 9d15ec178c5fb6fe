#pragma once
// Time: the clocks of the frame loop, in seconds.
//
//   time()                  game time at the start of this frame (scaled by timeScale)
//   deltaTime()             game seconds since the last frame; fixedDeltaTime inside FixedUpdate
//   unscaledTime(), unscaledDeltaTime()  the same without the time scale
//   realtimeSinceStartup()  real seconds since the App started (virtual seconds on the virtual
//                           clock), read at the start of the frame
//   frameCount()            frames started so far (the first frame is 1)
//   timeScale()             factor from unscaled to game time, >= 0 (0 pauses game time)
//   fixedDeltaTime()        the fixed step, 0.02
//
// The App advances the clocks; the Advance/BeginFixedStep/EndFixedStep/Reset calls are its own.
// NOT thread safe: main thread only.

#include <cstdint>

namespace engine {

class Time {
public:
    static float time();
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    static float realtimeSinceStartup();
    static int frameCount();
    static float timeScale();
    // Negative values are taken as 0.
    static void SetTimeScale(float scale);
    static float fixedDeltaTime() { return 0.02f; }
    static float fixedTime();
    // The most game time one real-time frame may add (the fixed steps that it runs follow).
    static float maximumDeltaTime() { return 1.0f / 3.0f; }

    // Clock-precise values for the frame loop and the routine scheduler.
    static double timeAsDouble();
    static double realtimeAsDouble();

    // --- driven by the App ---
    static void Reset();
    // Starts a frame of `unscaledDelta` seconds (already limited by the caller) at real time
    // `realNow`.
    static void Advance(double unscaledDelta, double realNow);
    // True while another fixed step of game time is due; then runs it (deltaTime() reads the
    // fixed step until EndFixedSteps).
    static bool BeginFixedStep();
    static void EndFixedSteps();
};

}  // namespace engine
