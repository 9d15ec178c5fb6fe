#pragma once
// NetSpeedCal: the bytes that the socket transport moves, reported once a second.
//
// Threads: the socket threads add to the counters; the flow thread reads and clears them every
// 1000 ms and hands the pair to the flow reporter (the log monitor sender installs one with
// SetFlowReporter; without one the figures are dropped). The counters are atomics; a sum lost
// between the read and the clear only affects the reported traffic. Stop() ends the flow thread
// through its StopSignal without waiting; the bridge's disposal joins it (NetThread).
// Safe to call from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "host/net/transport/NetThread.h"

namespace host {

class NetSpeedCal {
public:
    using FlowReporter = std::function<void(std::int32_t up, std::int32_t down)>;

    // The single instance, created on first use.
    static std::shared_ptr<NetSpeedCal> Instance();
    // Where the figures go (LogSender.flow); nullptr drops them.
    static void SetFlowReporter(FlowReporter reporter);

    void AddUpstream(std::int32_t bytes) { upstream_.fetch_add(bytes, std::memory_order_relaxed); }
    void AddDownstream(std::int32_t bytes) {
        downstream_.fetch_add(bytes, std::memory_order_relaxed);
    }
    std::int32_t UpstreamFlow() const { return upstream_.load(); }
    std::int32_t DownstreamFlow() const { return downstream_.load(); }

    // Starts the flow thread (once).
    void Start();
    // Stops the flow thread and drops the single instance.
    void Stop();

private:
    NetSpeedCal() = default;
    void Run();

    std::atomic<std::int32_t> upstream_{0};
    std::atomic<std::int32_t> downstream_{0};
    std::mutex mutex_;
    std::shared_ptr<NetThread> clientThread_;
    std::shared_ptr<StopSignal> stop_;
};

}  // namespace host
