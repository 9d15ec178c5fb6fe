// Replacement global operator new/delete that count allocations, and the floors of one run.
#include "BenchSupport.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

namespace {

std::atomic<std::uint64_t> gCount{0};
std::atomic<std::uint64_t> gBytes{0};

void* Allocate(std::size_t size, std::size_t align = 0) {
    gCount.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = nullptr;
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
    return gCount.load(std::memory_order_relaxed);
}
std::uint64_t AllocBytes() {
    return gBytes.load(std::memory_order_relaxed);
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
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

double ThreadCpuTimer::Now() {
    return ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double ProcessCpuTimer::Now() {
    return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

void RecordFloor(const std::string& name, double secondsPerOp) {
    std::lock_guard lock(gFloorsMutex);
    Floors()[name] = secondsPerOp;
}

namespace {
double FloorOf(const std::string& name) {
    std::lock_guard lock(gFloorsMutex);
    auto it = Floors().find(name);
    return it == Floors().end() ? 0 : it->second;
}
}  // namespace

void ReportVsFloor(benchmark::State& state, const std::string& counter, const std::string& name,
                   double secondsPerOp) {
    const double floor = FloorOf(name);
    if (floor > 0) state.counters[counter] = secondsPerOp / floor;
}

void ReportRateVsPeer(benchmark::State& state, const std::string& counter, const std::string& name,
                      double secondsPerOp) {
    const double peer = FloorOf(name);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
