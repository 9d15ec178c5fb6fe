#pragma once
// Tween: a value animated over time, stepped once per frame by the frame loop (TweenManager).
//
// Timing of one tween:
//   [delay][loop 0][loop 1]...        each loop lasts `duration` seconds
// A tween waits out its delay, then captures its start value (Startup) and runs its loops; the
// progress inside a loop (0..1) goes through the ease before it reaches the value. Loop types:
// Restart jumps back to the start, Yoyo runs every second loop backwards, Incremental adds the
// whole change once per finished loop. loops -1 runs for ever. At the end the value is set
// exactly to its end (the start, for an even number of yoyo loops) and the tween is killed.
//
// Game or real time: a tween follows the game's time scale unless SetUpdate(true) makes it run
// on unscaled (real) time.
//
// Callbacks, in this order within a step: OnStart (once, when the delay has passed), OnUpdate
// (every step that moved the value), OnStepComplete (once per finished loop), OnComplete (once,
// at the end). A callback may kill its own tween; nothing of the tween runs after that.
//
// Targets: a tween may name the object it writes (SetTarget). When that object is destroyed the
// tween ends at its next step without touching it and without any callback.
//
// Kill(false) stops at once, without callbacks; Kill(true) first jumps to the end (OnUpdate and
// OnComplete run). A killed tween stays a valid object that reads IsActive() false.
//
// Sequences (Sequence) chain tweens and calls one after the other; a tween appended to one is
// driven by it and no longer by the manager.
//
// No allocation happens per step once a tween runs: start values, path tables and shake points
// are built when the tween starts.
//
// NOT thread safe: main thread only.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/tween/AnimationCurve.h"
#include "engine/tween/Ease.h"

namespace engine {

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };
// How a rotation tween reaches its Euler target: Fast takes the shortest way (at most 180
// degrees), FastBeyond360 turns through the Euler angles themselves (full turns count),
// WorldAxisAdd and LocalAxisAdd add the angles to the start rotation about the world's or the
// object's own axes.
enum class RotateMode : int { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };
// A path through its waypoints: straight segments, or a Catmull-Rom curve through them.
enum class PathType : int { Linear = 0, CatmullRom = 1 };
// The plane a path tween is meant for (kept with the tween; the tweens here do not turn the
// object along the path).
enum class PathMode : int { Ignore = 0, Full3D = 1, TopDown2D = 2, Sidescroller2D = 3 };

class Sequence;
class TweenManager;

// The value between `a` (p = 0) and `b` (p = 1), exactly `a` and `b` at the ends; integers
// round to the nearest.
inline float TweenLerp(float a, float b, float p) {
    return a * (1 - p) + b * p;
}
inline int TweenLerp(int a, int b, float p) {
    return static_cast<int>(std::lround(static_cast<double>(a) + (double(b) - double(a)) * p));
}
inline Vector2 TweenLerp(Vector2 a, Vector2 b, float p) {
    return {TweenLerp(a.x, b.x, p), TweenLerp(a.y, b.y, p)};
}
inline Vector3 TweenLerp(Vector3 a, Vector3 b, float p) {
    return {TweenLerp(a.x, b.x, p), TweenLerp(a.y, b.y, p), TweenLerp(a.z, b.z, p)};
}
inline Color TweenLerp(Color a, Color b, float p) {
    return {TweenLerp(a.r, b.r, p), TweenLerp(a.g, b.g, p), TweenLerp(a.b, b.b, p),
            TweenLerp(a.a, b.a, p)};
}
// `a` plus `n` times the change from `a` to `b` (the start of incremental loop n).
template <typename T>
T TweenShift(const T& a, const T& b, int n) {
    return n == 0 ? a : TweenLerp(a, b, static_cast<float>(n));
}

// Always held by shared pointers (the factories make them so).
class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Callback = std::function<void()>;

    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // --- settings; each returns the tween for chaining
    Tween& SetEase(Ease ease);
    // The curve's value at progress t (0..1 on its time axis) becomes the eased progress.
    Tween& SetEase(std::shared_ptr<const AnimationCurve> curve);
    // loops -1: for ever; 0 counts as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Seconds to wait before the tween starts; negative values count as 0.
    Tween& SetDelay(float seconds);
    // true: run on real time, ignoring the game's time scale.
    Tween& SetUpdate(bool ignoreTimeScale);
    Tween& SetTarget(Ref<Object> target);
    // A target owned by shared pointers (a material): the tween ends when the last owner lets go.
    Tween& SetTarget(std::weak_ptr<const void> target);
    Tween& OnStart(Callback callback);
    Tween& OnUpdate(Callback callback);
    Tween& OnStepComplete(Callback callback);
    Tween& OnComplete(Callback callback);

    // --- control
    void Pause() { playing_ = false; }
    void Play() { playing_ = true; }
    // Stops the tween; with `complete` it first jumps to its end (infinite loops: the end of the
    // current loop) and runs OnUpdate and OnComplete. A killed tween ignores every later call.
    void Kill(bool complete = false);
    // Jumps to the end as Kill(true) does.
    void Complete() { Kill(true); }

    // --- state
    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return playing_ && !killed_ && !complete_; }
    bool IsComplete() const { return complete_; }
    bool HasStarted() const { return started_; }
    bool InSequence() const { return inSequence_; }
    float duration() const { return duration_; }
    float delay() const { return delay_; }
    int loops() const { return loops_; }
    LoopType loopType() const { return loopType_; }
    Ease ease() const { return ease_; }
    bool ignoresTimeScale() const { return ignoreTimeScale_; }
    // Seconds run so far, the delay included.
    float Elapsed() const { return elapsed_; }
    int CompletedLoops() const { return completedLoops_; }
    // Delay plus every loop; infinite for endless loops.
    float FullDuration() const;
    bool TargetAlive() const;

    // Advances by `dt` seconds (the manager calls it; tests may too). Does nothing while paused,
    // complete, killed or driven by a sequence.
    void Step(float dt);

protected:
    explicit Tween(float duration);
    // Captures the start value (once, when the delay has passed).
    virtual void Startup() {}
    // Writes the value for `eased` progress (0..1, beyond it for overshooting eases) in loop
    // `incrementalLoop` (the number of whole changes to add; 0 unless the loops are incremental).
    virtual void Apply(float eased, int incrementalLoop) = 0;
    // Called when a sequence starts a new loop, so that its children run again.
    virtual void Rewind();
    // Drops every callback once the tween has ended and left the manager (a callback that holds
    // a handle of its own tween, as a script closure may, would otherwise keep both alive).
    virtual void ReleaseCallbacks() { callbacks_.reset(); }

    float duration_;
    Ease ease_ = kDefaultEase;

private:
    friend class Sequence;
    friend class TweenManager;

    // Shows the tween at `elapsed` seconds (delay included) and runs the callbacks it crosses.
    void GotoElapsed(float elapsed);
    float EasedProgress(float t) const;
    void EndSilently() { killed_ = true; }

    // The callbacks live apart (made by the first On... call) so that the state read at every
    // step stays together in a small object.
    struct Callbacks {
        Callback onStart, onUpdate, onStepComplete, onComplete;
    };
    Callbacks& MakeCallbacks();

    // Read at every step first.
    float elapsed_ = 0;
    float delay_ = 0;
    int loops_ = 1;
    int completedLoops_ = 0;
    LoopType loopType_ = LoopType::Restart;
    bool started_ = false;
    bool playing_ = true;
    bool complete_ = false;
    bool killed_ = false;
    bool inSequence_ = false;
    bool ignoreTimeScale_ = false;
    bool hasObjectTarget_ = false;
    bool hasSharedTarget_ = false;
    Ref<Object> targetObject_;
    std::weak_ptr<const void> targetShared_;
    std::shared_ptr<const AnimationCurve> curve_;
    std::unique_ptr<Callbacks> callbacks_;
};

// A tween of a value read by `getter` at the start and written by `setter` at every step.
template <typename T>
class ValueTween : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    ValueTween(Getter getter, Setter setter, T end, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}

    // Starts from `start` instead of the getter's value.
    ValueTween& From(T start) {
        start_ = start;
        hasFrom_ = true;
        return *this;
    }
    const T& value() const { return value_; }
    const T& startValue() const { return start_; }
    const T& endValue() const { return end_; }

protected:
    void Startup() override {
        if (!hasFrom_ && getter_) start_ = getter_();
        value_ = start_;
    }
    void Apply(float eased, int incrementalLoop) override {
        const T from = TweenShift(start_, end_, incrementalLoop);
        const T to = TweenShift(start_, end_, incrementalLoop + 1);
        value_ = TweenLerp(from, to, eased);
        if (setter_) setter_(value_);
    }

private:
    Getter getter_;
    Setter setter_;
    T start_{};
    T end_{};
    T value_{};
    bool hasFrom_ = false;
};

// A chain of tweens and calls run one after the other. Appending is possible until the sequence
// starts; an appended tween must not have started, be in another sequence or be killed (such an
// append is refused with an error). The sequence's own ease is Linear; its loops rerun every
// item (Yoyo runs them backwards without calls). A tween inside whose target is destroyed ends
// silently; the sequence goes on.
class Sequence : public Tween {
public:
    Sequence();

    // False (error logged) when the tween cannot be appended.
    bool Append(std::shared_ptr<Tween> tween);
    bool AppendCallback(Callback callback);
    bool AppendInterval(float seconds);
    // Every appended tween (the calls are not counted).
    int TweenCount() const;

protected:
    void Apply(float eased, int incrementalLoop) override;
    void Rewind() override;
    void ReleaseCallbacks() override;

private:
    struct Item {
        std::shared_ptr<Tween> tween;
        Callback call;
        float start = 0;
        float length = 0;
    };
    bool CanAppend() const;

    std::vector<Item> items_;
    float lastTime_ = -1;
};

// Runs every independent tween once per frame. The frame loop calls Step after Update. A tween
// that has ended leaves the manager at the end of a step, and its callbacks are released then.
class TweenManager {
public:
    // Makes the tween run from the next Step on (a tween added during Step waits for the next
    // one). Null is ignored.
    static void Add(std::shared_ptr<Tween> tween);
    // Steps game-time tweens by `gameDelta` and real-time ones by `realDelta`, then drops the
    // killed ones (no allocation unless tweens were added).
    static void Step(float gameDelta, float realDelta);
    // Kills every tween without completing it or calling back (application end, tests).
    static void Clear();
    // Tweens that the manager steps (not those inside sequences).
    static int ActiveCount();
    // Room for `count` tweens without growing.
    static void Reserve(std::size_t count);
    // The random source of shakes; Seed makes them repeatable.
    static std::mt19937& Random();
    static void Seed(std::uint32_t seed);
};

}  // namespace engine
