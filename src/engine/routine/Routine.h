#pragma once
// Frame routines: C++20 coroutines that the engine advances once per frame on the main thread.
//
//   engine::Routine Blink(Text* text) {
//       co_await engine::WaitForSeconds(0.5f);          // game seconds (time scale applies)
//       co_await engine::NextFrame();                   // the next frame, after Update
//       co_await engine::WaitForEndOfFrame();           // this frame, after the interface pass
//       co_await engine::WaitForSecondsRealtime(1.0f);  // real seconds
//       co_await engine::WaitUntil([] { return ready; });  // checked once per frame
//       co_await Child();                               // runs Child inline; resumes when it ends
//       co_await otherHandle;                           // waits for a routine started elsewhere
//   }
//
// A Routine does nothing until it is started (Component::StartRoutine or RoutineScheduler::Start);
// it then runs at once up to its first wait. An exception that leaves a routine ends it and is
// logged; one that leaves a routine awaited inline is rethrown in the awaiting routine, which may
// catch it. Awaiting outside a started routine is an error: it is logged and does not suspend.
//
// Lambdas: a lambda coroutine keeps its captures in the lambda object, not in the coroutine, so
// hand the lambda itself to StartRoutine (which keeps it alive as long as the routine runs)
// rather than calling it and handing over the result.
//
// NOT thread safe: routines live on the main thread.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        std::exception_ptr exception;
        std::coroutine_handle<> continuation;  // the routine awaiting this one inline

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                if (auto next = h.promise().continuation) return next;
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    // Gives up ownership of the coroutine frame (the scheduler takes it).
    Handle Release() { return std::exchange(handle_, {}); }

    // `co_await Child();` inside a routine: runs the child inline under the same owner.
    struct InlineAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent);
        void await_resume();
    };
    InlineAwaiter operator co_await() && { return InlineAwaiter{Release()}; }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Identifies a started routine. Cheap to copy; reads as not running once the routine has ended
// or was stopped. Awaiting a handle inside a routine waits until that routine ends.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const { return id_; }
    bool valid() const { return id_ != 0; }
    bool IsRunning() const;
    friend bool operator==(RoutineHandle, RoutineHandle) = default;

    struct Awaiter {
        std::uint64_t id;
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{id_}; }

private:
    std::uint64_t id_ = 0;
};

namespace detail {
// The wait a routine suspends on; written by the awaiters, read by the scheduler.
enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Predicate, Routine };
// Records the wait for the routine now running; false when no routine is running.
bool SuspendCurrent(std::coroutine_handle<> leaf, WaitKind kind, double seconds = 0,
                    std::function<bool()> predicate = {}, std::uint64_t routine = 0);

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const;
    bool await_suspend(std::coroutine_handle<> h) {
        return SuspendCurrent(h, kind, seconds, std::move(predicate));
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter NextFrame() {
    return {detail::WaitKind::NextFrame, 0, {}};
}
inline detail::WaitAwaiter WaitForEndOfFrame() {
    return {detail::WaitKind::EndOfFrame, 0, {}};
}
inline detail::WaitAwaiter WaitForSeconds(float seconds) {
    return {detail::WaitKind::GameSeconds, seconds, {}};
}
inline detail::WaitAwaiter WaitForSecondsRealtime(float seconds) {
    return {detail::WaitKind::RealSeconds, seconds, {}};
}
// Goes on at once when the predicate already holds, otherwise checks it once per frame after
// Update. A predicate that throws ends the routine like an exception inside it.
// With GCC 12, a closure written inside the co_await expression lives in the coroutine frame
// until the expression ends, and destroying a frame suspended there mishandles closures whose
// captures have destructors (a shared_ptr, a string). Capture plain pointers or values without
// destructors, or build the std::function in a local before the co_await.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return {detail::WaitKind::Predicate, 0, std::move(predicate)};
}
inline detail::WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    return WaitUntil([p = std::move(predicate)] { return !p(); });
}

}  // namespace engine
