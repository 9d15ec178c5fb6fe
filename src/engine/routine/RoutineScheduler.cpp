/*
 * Keeps started coroutines in one shared list and resumes each when the wait it recorded comes
 * due. A start wraps the coroutine frame in a Record and resumes it; inside, an awaiter writes its
 * wait into the record that State::current points to, and control comes back to Resume, which
 * finishes the record or leaves it for a later phase. SetClock has to move the frame number on
 * before the frame phase, because most waits compare against it. Ended records are first only
 * flagged, and leave the list once no loop is using it.
 */
#include "engine/routine/RoutineScheduler.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"

namespace engine {
namespace {

using detail::WaitKind;

// One started routine together with the children it awaits inline. The value of wait decides which
// fields below it count: until for the timed kinds, predicate for Predicate, waitFor for Routine
// and waitSeq for EndOfFrame.
struct Record {
    std::uint64_t id = 0;
    std::uint64_t owner = 0;
    std::string name;
    // The chain of frames: [0] the started routine, then routines awaited inline. Only the last
    // one is suspended on a wait; the others wait for their child.
    std::vector<Routine::Handle> stack;
    // The innermost frame, the one Resume continues; its parents go on through the promise's
    // continuation when it ends.
    std::coroutine_handle<> leaf;
    std::shared_ptr<void> keepAlive;

    WaitKind wait = WaitKind::None;
    double until = 0;
    std::int64_t waitFrame = 0;
    std::uint64_t waitSeq = 0;
    std::function<bool()> predicate;
    std::uint64_t waitFor = 0;

    bool running = false;
    bool stopped = false;   // stopped while running: torn down at its next wait
    bool finished = false;  // ended or stopped; removed from the list at the next compaction
};

struct State {
    std::vector<std::unique_ptr<Record>> records;
    // Starts at 1 because id 0 marks an invalid handle.
    std::uint64_t nextId = 1;
    std::uint64_t nextSeq = 1;
    std::int64_t frame = 0;
    double gameTime = 0;
    double realTime = 0;
    // A depth rather than a flag, since a routine resumed by one loop may start or stop others and
    // so hold the list again.
    int iterating = 0;
    // Null while no routine code runs; awaiters find the record they belong to through it.
    Record* current = nullptr;
};

State& S() {
    static State state;
    return state;
}

// Records stay in place (no compaction) while any scheduler code holds a reference to one.
struct Hold {
    Hold() { ++S().iterating; }
    ~Hold() { --S().iterating; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

Record* FindRecord(std::uint64_t id) {
    if (id == 0) return nullptr;
    for (auto& record : S().records) {
        if (record->id == id && !record->finished) return record.get();
    }
    return nullptr;
}

std::string Describe(const Record& record) {
    if (record.name.empty()) return "routine #" + std::to_string(record.id);
    return "routine '" + record.name + "'";
}

// Each handle leaves the stack before its frame is destroyed, as destructors of locals may call
// back into the scheduler. The callable in keepAlive goes last, because a lambda's frame may still
// read its captures while it is torn down.
void DestroyFrames(Record& record) {
    // Leaf first: each frame owns nothing of its children (the scheduler does).
    while (!record.stack.empty()) {
        Routine::Handle handle = record.stack.back();
        record.stack.pop_back();
        handle.destroy();
    }
    record.leaf = {};
    record.predicate = {};
    record.keepAlive.reset();
}

void Compact() {
    State& s = S();
    if (s.iterating > 0) return;
    std::erase_if(s.records, [](const std::unique_ptr<Record>& r) { return r->finished; });
}

void WakeWaitersOf(std::uint64_t id);

// Marks the record as ended and releases its frames; wakes routines that awaited it.
void Finish(Record& record) {
    if (record.finished) return;
    Hold hold;
    // Set before the frames go, so that a local's destructor stopping this same routine finds
    // nothing left to do.
    record.finished = true;
    DestroyFrames(record);
    WakeWaitersOf(record.id);
}

void Resume(Record& record) {
    State& s = S();
    Hold hold;
    // Starting a routine from inside another nests this call; without restoring the outer record,
    // the outer routine's next wait would not be written to its own record.
    Record* previous = s.current;
    s.current = &record;
    record.running = true;
    // Cleared so that a value still None after the resume shows that no known awaiter recorded a
    // wait.
    record.wait = WaitKind::None;
    record.leaf.resume();
    record.running = false;
    s.current = previous;

    // The started routine alone decides whether the record has ended: a finished child was already
    // taken off the stack by its awaiter, and its exception rethrown in the parent.
    Routine::Handle top = record.stack.front();
    if (top.done()) {
        if (auto ex = top.promise().exception) {
            try {
                std::rethrow_exception(ex);
            } catch (const std::exception& e) {
                Log::Error(Describe(record) + " ended by an exception: " + e.what());
            } catch (...) {
                Log::Error(Describe(record) + " ended by an unknown exception");
            }
        }
        Finish(record);
    } else if (record.stopped) {
        Finish(record);
    } else if (record.wait == WaitKind::None) {
        // Suspended without a known wait (an awaiter of another library): treat as next frame.
        record.wait = WaitKind::NextFrame;
        record.waitFrame = s.frame;
    }
}

void WakeWaitersOf(std::uint64_t id) {
    State& s = S();
    Hold hold;
    // Goes by index and reads the size each time, since a resumed waiter may start routines and
    // make the vector reallocate.
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        Record& waiter = *s.records[i];
        if (waiter.finished || waiter.running || waiter.wait != WaitKind::Routine ||
            waiter.waitFor != id) {
            continue;
        }
        if (s.current == nullptr) {
            Resume(waiter);  // woken from the scheduler's own loop: go on at once
        } else {
            // Woken while another routine runs (it stopped the awaited one): go on after Update.
            waiter.wait = WaitKind::NextFrame;
            // One frame back makes the wait due at once: in frame 10 this stores 9. If the frame
            // phase has yet to reach the waiter it resumes there, otherwise in the next frame
            // phase.
            waiter.waitFrame = s.frame - 1;
        }
    }
}

// EndOfFrame and Routine waits give false here, as their own phase and WakeWaitersOf resume them.
// The frame test makes even a wait of zero seconds last until a later frame.
bool Due(const Record& record) {
    const State& s = S();
    switch (record.wait) {
        case WaitKind::NextFrame:
            return s.frame > record.waitFrame;
        case WaitKind::GameSeconds:
            return s.frame > record.waitFrame && s.gameTime >= record.until;
        case WaitKind::RealSeconds:
            return s.frame > record.waitFrame && s.realTime >= record.until;
        case WaitKind::Predicate:
            return s.frame > record.waitFrame && record.predicate && record.predicate();
        default:
            return false;
    }
}

// Returns 1 only when this call does the stopping, so a repeated stop is not counted twice. A
// running coroutine is not suspended and must not be destroyed; the flag leaves that to Resume
// once control returns there.
int StopRecord(Record& record) {
    if (record.finished || record.stopped) return 0;
    if (record.running) {
        record.stopped = true;
        return 1;
    }
    // A routine on whose inline chain another routine is running cannot be torn down now
    // either; running is only ever set on the record that owns the chain, so this is it.
    Finish(record);
    return 1;
}

}  // namespace

// --- awaiters ---

std::coroutine_handle<> Routine::InlineAwaiter::await_suspend(std::coroutine_handle<> parent) {
    Record* record = S().current;
    if (record == nullptr) {
        Log::Error("a routine was awaited outside a running routine; it does not run");
        child.destroy();
        child = {};
        return parent;
    }
    // The child joins the running record, so the whole chain shares one id, owner and wait. If A
    // awaits B, the stack goes from {A} to {A, B} and B is the leaf; when B ends, its final
    // awaiter hands control back to A.
    child.promise().continuation = parent;
    record->stack.push_back(child);
    record->leaf = child;
    return child;
}

void Routine::InlineAwaiter::await_resume() {
    if (!child) return;
    Record* record = S().current;
    // Copied out before the destroy below, because the promise that holds it lies in the child's
    // frame.
    std::exception_ptr ex = child.promise().exception;
    if (record != nullptr && !record->stack.empty() && record->stack.back() == child) {
        record->stack.pop_back();
    }
    child.destroy();
    child = {};
    if (ex) std::rethrow_exception(ex);
}

bool RoutineHandle::IsRunning() const {
    return RoutineScheduler::IsRunning(*this);
}

// Awaiting an ended or invalid handle goes straight on. A routine stopped while running still
// holds its waiters until its frames are gone, although IsRunning already gives false.
bool RoutineHandle::Awaiter::await_ready() const {
    return FindRecord(id) == nullptr;
}

bool RoutineHandle::Awaiter::await_suspend(std::coroutine_handle<> h) {
    return detail::SuspendCurrent(h, WaitKind::Routine, 0, {}, id);
}

// This first check runs inside the routine, which can catch what the predicate throws; later
// checks come from Due, outside it.
bool detail::WaitAwaiter::await_ready() const {
    if (kind == WaitKind::Predicate) return !predicate || predicate();
    return false;
}

bool detail::SuspendCurrent(std::coroutine_handle<> leaf, WaitKind kind, double seconds,
                            std::function<bool()> predicate, std::uint64_t routine) {
    State& s = S();
    Record* record = s.current;
    if (record == nullptr) {
        Log::Error("a routine wait was used outside a running routine; it goes on at once");
        return false;
    }
    if (kind == WaitKind::Routine && routine == record->id) {
        Log::Error(Describe(*record) + " awaited itself; it goes on at once");
        return false;
    }
    record->leaf = leaf;
    record->wait = kind;
    record->waitFrame = s.frame;
    record->waitSeq = s.nextSeq++;
    record->predicate = std::move(predicate);
    record->waitFor = routine;
    // Fixed once from the current clock: at game time 2.0 a wait of 0.5 stores 2.5.
    if (kind == WaitKind::GameSeconds) record->until = s.gameTime + seconds;
    if (kind == WaitKind::RealSeconds) record->until = s.realTime + seconds;
    return true;
}

// --- scheduler ---

RoutineHandle RoutineScheduler::Start(std::uint64_t owner, Routine routine, std::string name) {
    return StartKeeping(owner, std::move(routine), std::move(name), nullptr);
}

RoutineHandle RoutineScheduler::StartKeeping(std::uint64_t owner, Routine routine, std::string name,
                                             std::shared_ptr<void> keepAlive) {
    if (!routine.valid()) return {};
    State& s = S();
    auto record = std::make_unique<Record>();
    record->id = s.nextId++;
    record->owner = owner;
    record->name = std::move(name);
    record->stack.push_back(routine.Release());
    record->leaf = record->stack.front();
    record->keepAlive = std::move(keepAlive);
    Record& ref = *record;
    s.records.push_back(std::move(record));
    // Taken before the routine runs, since Compact may free the record if it ends in its first
    // step, leaving ref dangling.
    RoutineHandle handle(ref.id);
    Resume(ref);
    Compact();
    return handle;
}

int RoutineScheduler::Stop(RoutineHandle handle) {
    Record* record = FindRecord(handle.id());
    int stopped = record ? StopRecord(*record) : 0;
    Compact();
    return stopped;
}

int RoutineScheduler::Stop(std::uint64_t owner, const std::string& name) {
    State& s = S();
    int stopped = 0;
    // Finishing one record can resume its waiters, which may start or stop others; the raised
    // depth keeps the indexes valid meanwhile.
    ++s.iterating;
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        Record& record = *s.records[i];
        if (record.owner == owner && record.name == name) stopped += StopRecord(record);
    }
    --s.iterating;
    Compact();
    return stopped;
}

int RoutineScheduler::StopAll(std::uint64_t owner) {
    State& s = S();
    int stopped = 0;
    ++s.iterating;
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        Record& record = *s.records[i];
        if (record.owner == owner) stopped += StopRecord(record);
    }
    --s.iterating;
    Compact();
    return stopped;
}

void RoutineScheduler::Clear() {
    State& s = S();
    // Destroying frames runs destructors of locals, which may start routines; go round again
    // until nothing is left (bounded, in case a destructor keeps starting new ones).
    for (int round = 0; round < 8 && !s.records.empty(); ++round) {
        {
            Hold hold;
            for (std::size_t i = 0; i < s.records.size(); ++i)
                StopRecord(*s.records[i]);
        }
        // Has to come after the Hold is released, because Compact does nothing while the depth is
        // above 0.
        Compact();
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) {
    Record* record = FindRecord(handle.id());
    return record != nullptr && !record->stopped;
}

int RoutineScheduler::Count(std::uint64_t owner) {
    int count = 0;
    for (auto& record : S().records) {
        if (!record->finished && !record->stopped && record->owner == owner) ++count;
    }
    return count;
}

int RoutineScheduler::Count() {
    int count = 0;
    for (auto& record : S().records) {
        if (!record->finished && !record->stopped) ++count;
    }
    return count;
}

void RoutineScheduler::SetClock(std::int64_t frame, double gameTime, double realTime) {
    State& s = S();
    s.frame = frame;
    s.gameTime = gameTime;
    s.realTime = realTime;
}

void RoutineScheduler::RunFramePhase() {
    State& s = S();
    ++s.iterating;
    const std::size_t count = s.records.size();  // routines started in this phase wait a frame
    for (std::size_t i = 0; i < count; ++i) {
        Record& record = *s.records[i];
        if (record.finished || record.running) continue;
        bool due = false;
        // A predicate is called from this loop and not from its coroutine, so a throw left
        // uncaught would cut the phase short for the remaining routines.
        try {
            due = Due(record);
        } catch (const std::exception& e) {
            Log::Error(Describe(record) + " ended: its wait condition threw: " + e.what());
            Finish(record);
            continue;
        } catch (...) {
            Log::Error(Describe(record) + " ended: its wait condition threw");
            Finish(record);
            continue;
        }
        if (due) Resume(record);
    }
    --s.iterating;
    Compact();
}

void RoutineScheduler::RunEndOfFramePhase() {
    State& s = S();
    ++s.iterating;
    const std::uint64_t mark = s.nextSeq;  // waits begun during this phase wait for the next one
    const std::size_t count = s.records.size();
    for (std::size_t i = 0; i < count; ++i) {
        Record& record = *s.records[i];
        if (record.finished || record.running || record.wait != WaitKind::EndOfFrame) continue;
        // A routine further down may be woken earlier in this loop and begin an end-of-frame wait:
        // with mark 41 it gets 41 or more and stays, while a wait numbered 40 resumes.
        if (record.waitSeq < mark) Resume(record);
    }
    --s.iterating;
    Compact();
}

}  // namespace engine
