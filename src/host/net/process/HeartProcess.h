#pragma once
// HeartProcess: the heartbeat of the game connection. It sends MODULE_SYS/ACTION_HEART (with a
// HeartRequest carrying CURRENT_UI_TAG) through its own immediate sender every HeartInvertTime
// ms once the previous one was answered, measures the round trip of each answer, and reports a
// connection loss (ACTION_CONNECT_FAIL queued on the bridge) when an answer takes
// HeartTimeout ms or more. Times are milliseconds of the local clock.
//
// Threads: the main thread (StartHeart and its first heartbeat, GetHeartTime, SetDiligentSend),
// the receive process thread (HeartCallback) and the heartbeat thread share the parameters, all
// atomics; the parameter object of a run is held by its thread. The heartbeat thread checks its
// StopSignal every 100 ms; Dispose signals it and returns without waiting (it may run on the
// receive process thread, which the heartbeat thread may be waiting for); the bridge's disposal
// joins it (NetThread).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/net/process/DiligentSendWrapper.h"
#include "host/net/transport/ICommunication.h"
#include "host/net/transport/NetThread.h"

namespace host {

// The heartbeat's parameters and state, shared by the heart thread and the callers. Times are
// _c::GetCurrentTime() values (milliseconds of the local clock); durations are milliseconds.
struct HeartParamData {
    // The interval between two heartbeats while they are answered, in ms.
    std::atomic<std::int32_t> HeartInvertTime{5000};
    // When the current interval began (the last heartbeat was due), in ms; 0 before the first.
    std::atomic<std::int64_t> CurrentSendInvite{0};
    // When the outstanding heartbeat was sent, in ms; 0 before the first.
    std::atomic<std::int64_t> LastHeardSendTime{0};
    // The last heartbeat has been answered (flag).
    std::atomic<bool> HeartCallback{true};
    // How long an unanswered heartbeat is waited for before the connection counts as lost,
    // in ms.
    std::atomic<std::int32_t> HeartTimeout{1000};
    // The last answered heartbeat's round trip, in ms.
    std::atomic<std::int64_t> HeartTime{0};
    // The next tick sends at once, without waiting for the interval, if the last heartbeat was
    // answered (flag).
    std::atomic<bool> DiligentSend{false};
};

class HeartProcess : public std::enable_shared_from_this<HeartProcess> {
public:
    static std::shared_ptr<HeartProcess> Create(std::weak_ptr<IReceptor> receptor);

    void StartHeart(std::int32_t invertTime, std::int32_t timeout);
    void SendHeart();
    // The server's answer arrived.
    void HeartCallback();
    // The next tick sends at once if the last heartbeat was answered.
    void SetDiligentSend();
    // 0 without parameters; the last round trip when answered; otherwise the larger of the last
    // round trip and the time the outstanding heartbeat has waited.
    std::int64_t GetHeartTime() const;
    void Dispose();

    bool isThreadRunning() const;

private:
    // Members added here end in '_'; the others keep the system's own names.
    HeartProcess() = default;
    void Run(std::shared_ptr<HeartParamData> param, std::shared_ptr<StopSignal> stop);
    void SendHeartWith(HeartParamData& param);
    std::shared_ptr<HeartParamData> Param() const;

    std::weak_ptr<IReceptor> receptor;
    mutable std::mutex mutex_;  // guards the pointers below (never held while sending)
    std::shared_ptr<HeartParamData> mHeartParam;
    std::shared_ptr<NetThread> mHeartThread;
    std::shared_ptr<StopSignal> stop_;
    std::shared_ptr<DiligentSendWrapper> sendWrapper;
};

}  // namespace host
