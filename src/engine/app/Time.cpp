/*
 * Keeps the frame loop's clocks in one static record that the getters read. Advance moves it on
 * once per frame, then BeginFixedStep is called until it returns false, letting fixed time catch
 * up with game time in 0.02 s steps. The remainder stays for later frames.
 */
#include "engine/app/Time.h"

namespace engine {
namespace {

struct Clock {
    double time = 0, delta = 0;
    double unscaledTime = 0, unscaledDelta = 0;
    double real = 0;
    double fixedTime = 0;
    int frame = 0;
    float scale = 1;
    bool inFixed = false;
};

Clock& C() {
    static Clock clock;
    return clock;
}

}  // namespace

float Time::time() {
    return static_cast<float>(C().time);
}
float Time::deltaTime() {
    return C().inFixed ? fixedDeltaTime() : static_cast<float>(C().delta);
}
float Time::unscaledTime() {
    return static_cast<float>(C().unscaledTime);
}
float Time::unscaledDeltaTime() {
    return static_cast<float>(C().unscaledDelta);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(C().real);
}
int Time::frameCount() {
    return C().frame;
}
float Time::timeScale() {
    return C().scale;
}
void Time::SetTimeScale(float scale) {
    C().scale = scale > 0 ? scale : 0;
}
float Time::fixedTime() {
    return static_cast<float>(C().fixedTime);
}
double Time::timeAsDouble() {
    return C().time;
}
double Time::realtimeAsDouble() {
    return C().real;
}

void Time::Reset() {
    C() = Clock{};
}

void Time::Advance(double unscaledDelta, double realNow) {
    Clock& c = C();
    ++c.frame;
    c.unscaledDelta = unscaledDelta;
    c.unscaledTime += unscaledDelta;
    // Uses the scale as it stands now, so a SetTimeScale later in the frame first shows in the
    // next one.
    c.delta = unscaledDelta * c.scale;
    c.time += c.delta;
    c.real = realNow;
}

bool Time::BeginFixedStep() {
    // With time at 0.05 and fixedTime at 0, two steps bring fixedTime to 0.04; a third would reach
    // 0.06, so 0.01 s carries over.
    Clock& c = C();
    // A small tolerance keeps float sums of 0.02 from skipping a step.
    if (c.fixedTime + fixedDeltaTime() > c.time + 1e-9) {
        c.inFixed = false;
        return false;
    }
    c.fixedTime += fixedDeltaTime();
    c.inFixed = true;
    return true;
}

void Time::EndFixedSteps() {
    C().inFixed = false;
}

}  // namespace engine
