#pragma once
// What every benchmark program shares (BenchSupport.cpp is linked into each):
//   - a count of the C++ heap allocations (operator new and its variants are replaced). Lua's
//     own objects come from its allocator (realloc) and are not counted, so a path that only
//     creates the Lua values it must shows zero;
//   - the time per operation of a floor or peer measured earlier in the same run, for a path's
//     ratio counter (register the floor's benchmark before the path's).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

// Allocations and bytes requested so far, on every thread.
std::uint64_t AllocCount();
std::uint64_t AllocBytes();

// Marks the start of a steady-state stretch; Report sets the counters "allocs_per_op" and
// "alloc_bytes_per_op" for the allocations made since, divided by `ops`.
class AllocWindow {
public:
    AllocWindow() : count_(AllocCount()), bytes_(AllocBytes()) {}
    void Report(benchmark::State& state, double ops) const {
        if (ops <= 0) return;
        state.counters["allocs_per_op"] = static_cast<double>(AllocCount() - count_) / ops;
        state.counters["alloc_bytes_per_op"] = static_cast<double>(AllocBytes() - bytes_) / ops;
    }

private:
    std::uint64_t count_;
    std::uint64_t bytes_;
};

// Times a benchmark's loop by the wall clock: construct before the loop, call Seconds() after.
class WallTimer {
public:
    WallTimer() : start_(std::chrono::steady_clock::now()) {}
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

// Times a single-threaded benchmark's loop by the CPU time of the calling thread, which a busy
// machine disturbs less than the wall clock (time the thread spends waiting for a core is left
// out, as it is from Google Benchmark's own CPU column).
class ThreadCpuTimer {
public:
    ThreadCpuTimer() : start_(Now()) {}
    double Seconds() const { return Now() - start_; }

private:
    static double Now();
    double start_;
};

// Times a multi-threaded benchmark's loop by the CPU time of the whole process (every thread),
// the work a path costs regardless of how long its threads wait for a core.
class ProcessCpuTimer {
public:
    ProcessCpuTimer() : start_(Now()) {}
    double Seconds() const { return Now() - start_; }

private:
    static double Now();
    double start_;
};

// Records the seconds per operation of the floor or peer `name` (its last run wins).
void RecordFloor(const std::string& name, double secondsPerOp);
// Sets the counter `counter` to secondsPerOp over the recorded floor's (a time ratio: below 1
// is faster than the floor); nothing when `name` was not measured in this run.
void ReportVsFloor(benchmark::State& state, const std::string& counter, const std::string& name,
                   double secondsPerOp);
// The same as a rate ratio: the recorded peer's seconds per operation over secondsPerOp (above
// 1 is more operations per second than the peer).
void ReportRateVsPeer(benchmark::State& state, const std::string& counter, const std::string& name,
                      double secondsPerOp);

}  // namespace bench
