// Replacement global operator new/delete that count allocations, and the floors of one run.
#include "BenchSupport.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace {

// Counters of one thread, each written by its thread alone (no shared cache line, no locked
// instruction per allocation: a counter that every thread incremented would slow the
// multi-threaded paths it measures). A thread takes the next slot at its first allocation
// and keeps it; slots are never reused, so the counts of ended threads stay in the sums.
struct alignas(64) ThreadCounts {
    // Both counters have constant initial values, as does tCounts, so allocations made while other
    // globals are still being constructed are already counted correctly.
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> bytes{0};
};
constexpr std::size_t kSlots = 4096;  // threads beyond that share the last slot
ThreadCounts gSlots[kSlots];
std::atomic<std::size_t> gSlotsTaken{0};
thread_local ThreadCounts* tCounts = nullptr;

void Add(std::atomic<std::uint64_t>& counter, std::uint64_t n, bool shared) {
    if (shared) {
        counter.fetch_add(n, std::memory_order_relaxed);
    } else {
        // With one writer per slot, a plain load and store loses no update, and the atomic type
        // still gives Sum, running on another thread, a whole value.
        counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
}

void Count(std::size_t size) {
    if (tCounts == nullptr) {
        const std::size_t slot = gSlotsTaken.fetch_add(1, std::memory_order_relaxed);
        tCounts = &gSlots[std::min(slot, kSlots - 1)];
    }
    // The thread that took slot 4095 itself must also use fetch_add, because a later thread may
    // join that slot at any time.
    const bool shared = tCounts == &gSlots[kSlots - 1];
    Add(tCounts->count, 1, shared);
    Add(tCounts->bytes, size, shared);
}

std::uint64_t Sum(std::atomic<std::uint64_t> ThreadCounts::*counter) {
    // gSlotsTaken keeps growing past the array: after 5000 threads it holds 5000, and the clamp
    // stops the loop at 4096.
    const std::size_t taken = std::min(gSlotsTaken.load(std::memory_order_relaxed), kSlots);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < taken; ++i)
        total += (gSlots[i].*counter).load(std::memory_order_relaxed);
    return total;
}

void* Allocate(std::size_t size, std::size_t align = 0) {
    // Counts the size as requested, before the allocation: a zero-byte request adds one allocation
    // and 0 bytes. Count must not allocate, or it would call itself through operator new.
    Count(size);
    // malloc(0) may return null, which would be mistaken for exhaustion below; operator new must
    // return a non-null pointer.
    if (size == 0) size = 1;
    void* p = nullptr;
    // The default align of 0 takes the malloc branch, which already aligns for max_align_t. Larger
    // powers of two meet posix_memalign's demand for a multiple of the pointer size.
    if (align > alignof(std::max_align_t)) {
        if (posix_memalign(&p, align, size) != 0) p = nullptr;
    } else {
        p = std::malloc(size);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace bench {
std::uint64_t AllocCount() {
    return Sum(&ThreadCounts::count);
}
std::uint64_t AllocBytes() {
    return Sum(&ThreadCounts::bytes);
}

namespace {
std::mutex gFloorsMutex;
std::map<std::string, double>& Floors() {
    static std::map<std::string, double> floors;
    return floors;
}
}  // namespace

namespace {
double ClockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // For example, 2 s and 500000000 ns become 2.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

double ThreadCpuTimer::Now() {
    // This clock belongs to the calling thread, so a ThreadCpuTimer must be constructed and read
    // on the same thread.
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessCpuTimer::Now() {
    // Sums the CPU time of all threads: four threads busy for one second each give about 4.
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

void RecordFloor(const std::string& name, double secondsPerOp) {
    std::lock_guard lock(gFloorsMutex);
    // Google Benchmark may run a benchmark several times while it searches for an iteration count;
    // overwriting leaves the final run's figure.
    Floors()[name] = secondsPerOp;
}

namespace {
double FloorOf(const std::string& name) {
    std::lock_guard lock(gFloorsMutex);
    auto it = Floors().find(name);
    // Zero stands for "not measured", and both report functions test for it. find, unlike
    // operator[], adds no entry for an unknown name.
    return it == Floors().end() ? 0 : it->second;
}
}  // namespace

void ReportVsFloor(benchmark::State& state, const std::string& counter, const std::string& name,
                   double secondsPerOp) {
    const double floor = FloorOf(name);
    // For example, 3 ms per operation against a floor of 2 ms gives 1.5.
    if (floor > 0) state.counters[counter] = secondsPerOp / floor;
}

void ReportRateVsPeer(benchmark::State& state, const std::string& counter, const std::string& name,
                      double secondsPerOp) {
    const double peer = FloorOf(name);
    // The ratio is inverted here, so secondsPerOp is the divisor and must be above zero too: a
    // peer at 4 us against 2 us gives 2.
    if (peer > 0 && secondsPerOp > 0) state.counters[counter] = peer / secondsPerOp;
}
}  // namespace bench

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return Allocate(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The bad_alloc from Allocate must not leave a noexcept function, so it becomes the null
    // result that nothrow callers test for.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
// free accepts null and memory from both malloc and posix_memalign, so every delete form below can
// ignore its size and alignment arguments. A change of allocator in Allocate must be matched in
// all of them.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
// The nothrow forms are called by the language when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
