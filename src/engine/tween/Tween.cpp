/*
 * Moves values along over time: a tween turns elapsed seconds into a loop index and a position
 * 0..1, eases the position and hands the result to Apply. GotoElapsed is the core; Step, Kill and
 * a parent sequence all reach a tween's value through it. A sequence is itself a tween whose Apply
 * turns eased progress into a time on its own line and sends its children there. The manager holds
 * added tweens in shared lists, advances them once per Step and drops the ended ones. Callbacks
 * run in the middle of this work and may kill or add tweens, so state is stored before they run
 * and the killed flag is read again after them.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"

namespace engine {

// A negative, infinite or NaN duration becomes 0; such a tween reaches its end on the first step
// past its delay.
Tween::Tween(float duration) : duration_(std::isfinite(duration) && duration > 0 ? duration : 0) {}

Tween& Tween::SetEase(Ease ease) {
    ease_ = IsEase(static_cast<int>(ease)) ? ease : kDefaultEase;
    // EasedProgress prefers a curve over the ease, so an old curve would hide the ease just set.
    curve_.reset();
    return *this;
}

Tween& Tween::SetEase(std::shared_ptr<const AnimationCurve> curve) {
    curve_ = std::move(curve);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // Negative means endless and is stored as -1; 0 counts as one loop.
    loops_ = loops < 0 ? -1 : std::max(loops, 1);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    delay_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::SetUpdate(bool ignoreTimeScale) {
    ignoreTimeScale_ = ignoreTimeScale;
    return *this;
}

Tween& Tween::SetTarget(Ref<Object> target) {
    targetObject_ = std::move(target);
    // The flag tells a target that has died from one that was never set; TargetAlive tests the
    // reference only when it is set.
    hasObjectTarget_ = true;
    return *this;
}

Tween& Tween::SetTarget(std::weak_ptr<const void> target) {
    targetShared_ = std::move(target);
    hasSharedTarget_ = true;
    return *this;
}

Tween& Tween::OnStart(Callback callback) {
    MakeCallbacks().onStart = std::move(callback);
    return *this;
}
Tween& Tween::OnUpdate(Callback callback) {
    MakeCallbacks().onUpdate = std::move(callback);
    return *this;
}
Tween& Tween::OnStepComplete(Callback callback) {
    MakeCallbacks().onStepComplete = std::move(callback);
    return *this;
}
Tween& Tween::OnComplete(Callback callback) {
    MakeCallbacks().onComplete = std::move(callback);
    return *this;
}

Tween::Callbacks& Tween::MakeCallbacks() {
    if (!callbacks_) callbacks_ = std::make_unique<Callbacks>();
    return *callbacks_;
}

float Tween::FullDuration() const {
    if (loops_ < 0) return std::numeric_limits<float>::infinity();
    // The delay is counted once, not per loop: delay 0.5, duration 2 and 3 loops give 6.5.
    return delay_ + duration_ * static_cast<float>(loops_);
}

bool Tween::TargetAlive() const {
    if (hasObjectTarget_ && !targetObject_.alive()) return false;
    if (hasSharedTarget_ && targetShared_.expired()) return false;
    return true;
}

float Tween::EasedProgress(float t) const {
    if (curve_) return curve_->Evaluate(t);
    return EaseValue(ease_, t);
}

void Tween::Step(float dt) {
    // A tween inside a sequence is moved by the sequence through GotoElapsed; stepping it here too
    // would advance it twice.
    if (killed_ || complete_ || !playing_ || inSequence_) return;
    GotoElapsed(elapsed_ + std::max(dt, 0.0f));
    // The manager drops complete tweens: a finished tween is killed.
    if (complete_) killed_ = true;
}

void Tween::Kill(bool complete) {
    if (killed_) return;
    if (complete && !complete_) {
        float end = FullDuration();
        if (!std::isfinite(end)) {
            // Endless loops: the end of the loop now running.
            const float run = std::max(elapsed_ - delay_, 0.0f);
            const float loop = duration_ > 0 ? std::floor(run / duration_) + 1 : 1;
            end = delay_ + loop * duration_;
            GotoElapsed(end);
            // GotoElapsed reports completion only for a finite loop count, so an endless tween
            // gets its onComplete here, unless a callback has killed it meanwhile.
            if (!killed_ && callbacks_ && callbacks_->onComplete) callbacks_->onComplete();
        } else {
            GotoElapsed(end);
        }
    }
    killed_ = true;
}

// Leaves the started flag set, so Startup and onStart do not run again on replay. Nothing is
// applied until the next GotoElapsed.
void Tween::Rewind() {
    elapsed_ = 0;
    completedLoops_ = 0;
    complete_ = false;
}

void Tween::GotoElapsed(float elapsed) {
    if (killed_) return;
    // Checked before Startup and Apply, so neither runs for a target that is gone.
    if (!TargetAlive()) {
        EndSilently();
        return;
    }
    elapsed_ = elapsed;
    if (elapsed < delay_) return;
    if (!started_) {
        // Set before Startup and onStart, so a callback that re-enters, for example through
        // Kill(true), does not start the tween a second time.
        started_ = true;
        Startup();
        if (callbacks_ && callbacks_->onStart) callbacks_->onStart();
        if (killed_) return;
    }
    const float run = std::max(elapsed - delay_, 0.0f);
    const bool finished = loops_ >= 0 && run >= duration_ * static_cast<float>(loops_);
    int loop;
    float position;
    if (finished) {
        // The end belongs to the last loop at position 1, not to a further loop at position 0; the
        // Yoyo and Incremental handling below depends on this index.
        loop = loops_ - 1;
        position = 1;
    } else if (duration_ > 0) {
        // Most steps stay in the loop of the last one: no floor then.
        loop = completedLoops_;
        float loopStart = static_cast<float>(loop) * duration_;
        if (run < loopStart || run >= loopStart + duration_) {
            // With duration 2 and run 5 after one completed loop, the cached range 2..4 misses,
            // the floor gives loop 2 starting at 4, and the position is 0.5.
            loop = static_cast<int>(std::floor(run / duration_));
            loopStart = static_cast<float>(loop) * duration_;
        }
        position = (run - loopStart) / duration_;
    } else {
        loop = 0;
        position = 1;
    }
    const int loopsDone = finished ? loops_ : loop;
    // One long step may pass several loops, and onStepComplete then runs once for each. Moving
    // backwards makes this negative and the callback loop does not run.
    const int passed = loopsDone - completedLoops_;
    completedLoops_ = loopsDone;
    const bool wasComplete = complete_;
    complete_ = finished;

    // Odd loops run backwards. A Yoyo tween of two loops finishes in loop 1, so its position 1
    // becomes 0 and it ends where it began.
    if (loopType_ == LoopType::Yoyo && loop % 2 == 1) position = 1 - position;
    // Exactly on the end value at the end, whatever the ease does near 1.
    // (A curve ease keeps its own end value.)
    float eased;
    if (finished && !curve_) {
        eased = position >= 1 ? 1.0f : 0.0f;
    } else {
        eased = EasedProgress(position);
    }
    Apply(eased, loopType_ == LoopType::Incremental ? loop : 0);

    if (!callbacks_) return;
    // A callback may replace the callbacks (or kill the tween): each is read just before it runs.
    if (callbacks_->onUpdate) callbacks_->onUpdate();
    if (killed_) return;
    for (int i = 0; i < passed && callbacks_->onStepComplete; ++i) {
        callbacks_->onStepComplete();
        if (killed_) return;
    }
    // A tween sent to its end again while already complete does not report completion twice.
    if (finished && !wasComplete && callbacks_->onComplete) callbacks_->onComplete();
}

// --- Sequence

Sequence::Sequence() : Tween(0) {
    // Apply multiplies eased progress by the duration to get a time; any other ease would bend the
    // timing of the children.
    ease_ = Ease::Linear;
}

bool Sequence::CanAppend() const {
    if (HasStarted() || !IsActive()) {
        Log::Error("Sequence: cannot append to a sequence that has started or was killed");
        return false;
    }
    return true;
}

bool Sequence::Append(std::shared_ptr<Tween> tween) {
    if (!CanAppend()) return false;
    if (!tween || tween.get() == this || tween->inSequence_ || tween->HasStarted() ||
        !tween->IsActive()) {
        Log::Error(
            "Sequence: the tween cannot be appended (none, started, killed or already in "
            "a sequence)");
        return false;
    }
    float length = tween->FullDuration();
    if (!std::isfinite(length)) {
        Log::Warning("Sequence: an endless tween runs one loop inside a sequence");
        // Later items start at the sum of the lengths before them, so an endless length cannot be
        // stored.
        tween->SetLoops(1, tween->loopType());
        length = tween->FullDuration();
    }
    tween->inSequence_ = true;
    // Each item starts where the sequence ends so far: a tween of 2, an interval of 1 and a tween
    // of 3 give starts 0 and 3 and a duration of 6.
    items_.push_back(Item{std::move(tween), {}, duration_, length});
    duration_ += length;
    return true;
}

bool Sequence::AppendCallback(Callback callback) {
    if (!CanAppend()) return false;
    items_.push_back(Item{nullptr, std::move(callback), duration_, 0});
    return true;
}

bool Sequence::AppendInterval(float seconds) {
    if (!CanAppend()) return false;
    // An interval stores no item; it only pushes back the start of whatever follows.
    if (std::isfinite(seconds) && seconds > 0) duration_ += seconds;
    return true;
}

int Sequence::TweenCount() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.tween; }));
}

void Sequence::Rewind() {
    Tween::Rewind();
    // Lies below any item's start, so a call placed at time 0 still satisfies the "last time
    // before start" test in Apply.
    lastTime_ = -1;
    for (Item& item : items_) {
        if (item.tween) item.tween->Rewind();
    }
}

void Sequence::ReleaseCallbacks() {
    Tween::ReleaseCallbacks();
    for (Item& item : items_) {
        item.call = nullptr;
        if (item.tween) item.tween->ReleaseCallbacks();
    }
}

void Sequence::Apply(float eased, int) {
    const float time = eased * duration_;
    // A new loop of a restarting sequence: every item runs again.
    if (time < lastTime_ && loopType() == LoopType::Restart) {
        lastTime_ = -1;
        for (Item& item : items_) {
            if (item.tween) item.tween->Rewind();
        }
    }
    const bool forward = time >= lastTime_;
    // Item times are sums of floats: an item whose end is within rounding of the sequence's
    // time (or of the sequence's end) counts as ended, so that it lands exactly on its end.
    const bool atEnd = IsComplete() && eased >= 1;
    const float slack = 4e-6f * std::max(1.0f, duration_);
    for (Item& item : items_) {
        if (!IsActive()) return;  // a call killed the sequence
        if (!item.tween) {
            // Runs only when this move crosses the start going forward: a call at 2 fires on a
            // move from 1.9 to 2.1 and not on the next one.
            if (forward && item.call && time >= item.start && lastTime_ < item.start) item.call();
            continue;
        }
        Tween& child = *item.tween;
        if (!child.IsActive()) continue;
        if (time >= item.start) {
            float local = std::min(time - item.start, item.length);
            if (atEnd || local >= item.length - slack) local = item.length;
            // Without this, a finished child would be applied again, with its onUpdate, on each
            // later step of the sequence.
            if (child.IsComplete() && local >= item.length) continue;
            child.GotoElapsed(local);
        } else if (child.HasStarted() && child.Elapsed() > 0) {
            // The sequence moved back to before this child: it is sent to its beginning once, and
            // its elapsed time of 0 then keeps this branch from repeating.
            child.GotoElapsed(0);
        }
    }
    lastTime_ = time;
}

// --- TweenManager

namespace {

struct ManagerState {
    std::vector<std::shared_ptr<Tween>> active;
    std::vector<std::shared_ptr<Tween>> pending;
    bool stepping = false;
    std::mt19937 random{std::random_device{}()};
};

ManagerState& State() {
    static ManagerState state;
    return state;
}

}  // namespace

void TweenManager::Add(std::shared_ptr<Tween> tween) {
    if (!tween) return;
    // Also when called between steps, a new tween waits here and first advances in the next Step.
    State().pending.push_back(std::move(tween));
}

void TweenManager::Step(float gameDelta, float realDelta) {
    ManagerState& s = State();
    if (!s.pending.empty()) {
        for (auto& tween : s.pending)
            s.active.push_back(std::move(tween));
        s.pending.clear();
    }
    s.stepping = true;
    // Index loop: callbacks may add tweens (they go to `pending`, never into this vector).
    for (std::size_t i = 0; i < s.active.size(); ++i) {
        Tween& tween = *s.active[i];
        tween.Step(tween.ignoresTimeScale() ? realDelta : gameDelta);
    }
    s.stepping = false;
    auto gone = std::remove_if(s.active.begin(), s.active.end(), [](const auto& tween) {
        // The sequence now drives this tween, so the manager lets go of it but leaves its
        // callbacks, which the sequence still needs.
        if (tween->InSequence()) return true;
        if (tween->IsActive()) return false;
        tween->ReleaseCallbacks();
        return true;
    });
    s.active.erase(gone, s.active.end());
}

void TweenManager::Clear() {
    ManagerState& s = State();
    for (auto& tween : s.active)
        tween->EndSilently();
    for (auto& tween : s.pending)
        tween->EndSilently();
    // From a callback inside Step: the tween that called is still running, so the killed tweens
    // are dropped by Step's own clean-up.
    if (s.stepping) return;
    // Swapped out first: releasing a callback may release captures whose destruction adds
    // tweens.
    std::vector<std::shared_ptr<Tween>> active, pending;
    active.swap(s.active);
    pending.swap(s.pending);
    for (auto& tween : active) {
        if (!tween->InSequence()) tween->ReleaseCallbacks();
    }
    for (auto& tween : pending) {
        if (!tween->InSequence()) tween->ReleaseCallbacks();
    }
}

int TweenManager::ActiveCount() {
    ManagerState& s = State();
    // Tweens in a sequence are not counted on their own, even while they still sit in a list.
    auto live = [](const auto& tween) { return tween->IsActive() && !tween->InSequence(); };
    return static_cast<int>(std::count_if(s.active.begin(), s.active.end(), live) +
                            std::count_if(s.pending.begin(), s.pending.end(), live));
}

void TweenManager::Reserve(std::size_t count) {
    State().active.reserve(count);
    State().pending.reserve(count);
}

std::mt19937& TweenManager::Random() {
    return State().random;
}

void TweenManager::Seed(std::uint32_t seed) {
    // Replaces the random start state, so the same seed gives the same sequence of numbers from
    // Random.
    State().random.seed(seed);
}

}  // namespace engine
