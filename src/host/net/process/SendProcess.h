#pragma once
// SendProcess: the send queue of the game connection and the thread that serves it.
//
// Threads: any thread queues with send() (the main thread for script messages); the send thread
// takes everything queued at once under the queue's lock and hands each instruction to its
// sender after releasing it, so a producer never waits while an immediate send (a socket write
// or a blocking HTTP exchange, at most the request time-out) is under way; it only queues behind
// it. A merged (LAZY) instruction with nothing queued or in hand ahead of it is handed to the
// merging sender by send() itself, under the queue's lock: that sender only appends it to its
// list, and no thread needs waking for it. Either way instructions reach their senders in queue
// order; frames from several threads stay whole on the socket through the transport's write
// lock. The lock is paired with a condition variable for the wait on an empty queue, notified
// for the first instruction queued into an empty queue.
// An instruction with action 0 is the stop marker: it ends the thread. Dispose clears the running
// flag, queues the marker and disposes the senders; instructions still queued are dropped. The
// bridge's disposal joins the thread (NetThread).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "host/net/process/SendAdapte.h"
#include "host/net/transport/ICommunication.h"
#include "host/net/transport/NetThread.h"

namespace host {

class SendProcess : public std::enable_shared_from_this<SendProcess> {
public:
    static std::shared_ptr<SendProcess> Create();

    // Sets the running flag and starts the send thread.
    void StartWorking();
    // Stamps SESSION_ID on the instruction, queues it and wakes the send thread.
    void send(InstructDataPtr instructData);
    // Hands an instruction to its sender (the send thread).
    bool SendDataTransit(const InstructDataPtr& instructData);
    void Dispose();

    bool isThreadRunning() const { return mIsThreadRunning.load(); }
    // Instructions waiting (for tests).
    size_t Pending();

private:
    // Members added here end in '_'; the others keep the system's own names.
    SendProcess() = default;
    void Run();
    // SendDataTransit with its error logged.
    void TransitLogged(const InstructDataPtr& instructData);

    std::atomic<bool> mIsThreadRunning{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<InstructDataPtr> mSendData;
    // Under mutex_: the send thread is handing on a batch it took; a stop marker was queued or
    // the thread has ended.
    bool busy_ = false;
    bool stopped_ = false;
    std::shared_ptr<NetThread> mSendThread;
    std::shared_ptr<SendAdapte> sendWrapper = std::make_shared<SendAdapte>();
};

}  // namespace host
