#pragma once
// ReceiveProcess: the receive queue of the game connection and the thread that runs the bridge's
// dispatch (IReceptor::NotifyHandle) on each instruction.
//
// Threads: producers are the socket receive thread, the connect and reconnect threads, the
// heartbeat thread and the senders; the receive thread handles one instruction at a time while
// it holds the queue's lock, so producers wait while an instruction is handled (the connect
// success handling waits up to 650 ms). The lock is recursive, so a handler that queues does not
// deadlock, and paired with a condition variable. Handlers never wait for a producer thread (see
// NetThread). An instruction with action 0 ends the thread; Dispose clears the running flag and
// queues that marker; the bridge's disposal joins the thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "host/net/transport/ICommunication.h"
#include "host/net/transport/NetThread.h"

namespace host {

class ReceiveProcess : public std::enable_shared_from_this<ReceiveProcess> {
public:
    static std::shared_ptr<ReceiveProcess> Create(std::weak_ptr<IReceptor> receptor);

    void StartWorking();
    // Queues the instruction and wakes the receive thread; safe from any thread.
    void ReceiveData(InstructDataPtr instructData);
    // Queues the instructions in their order under one take of the lock (a frame's worth) and
    // wakes the receive thread once.
    void ReceiveAll(std::vector<InstructDataPtr> instructs);
    void Dispose();

    bool isThreadRunning() const { return mIsThreadRunning.load(); }

private:
    // Members added here end in '_'; the others keep the system's own names.
    ReceiveProcess() = default;
    void Run();

    std::atomic<bool> mIsThreadRunning{false};
    std::recursive_mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<InstructDataPtr> mReceiveProcess;
    std::shared_ptr<NetThread> mReceiveThread;
    std::weak_ptr<IReceptor> receptor;
};

}  // namespace host
