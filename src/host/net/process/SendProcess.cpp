#include "host/net/process/SendProcess.h"

#include "host/logging/_l.h"
#include "host/net/protocol/NetConstants.h"

namespace host {

std::shared_ptr<SendProcess> SendProcess::Create() {
    return std::shared_ptr<SendProcess>(new SendProcess());
}

void SendProcess::StartWorking() {
    mIsThreadRunning.store(true);
    mSendThread = NetThread::Start("SendProcess", [self = shared_from_this()] { self->Run(); });
}

void SendProcess::send(InstructDataPtr instructData) {
    if (!instructData) return;
    instructData->sessionid = NetConstants::SESSION_ID.Get();
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (instructData->action == 0) stopped_ = true;  // a stop marker: later ones stay queued
        // A merged instruction with nothing ahead of it (queue empty, the send thread between
        // batches) goes to the merging sender here, under the queue's lock as the send thread
        // would hand it: the order is the same, and the merging sender only appends it to its
        // list, so the caller never waits for a write, and no thread has to be woken for it.
        if (instructData->SendAdapte == SendAdapteType::LAZY && mSendData.empty() && !busy_ &&
            !stopped_ && mIsThreadRunning.load()) {
            TransitLogged(instructData);
            return;
        }
        wasEmpty = mSendData.empty();
        mSendData.push_back(std::move(instructData));
    }
    // The send thread only waits on an empty queue, so only the first instruction of a burst
    // needs to wake it; waking it after the lock is released lets it take the queue at once.
    if (wasEmpty) cv_.notify_one();
}

bool SendProcess::SendDataTransit(const InstructDataPtr& instructData) {
    return sendWrapper->Send(instructData);
}

void SendProcess::TransitLogged(const InstructDataPtr& instructData) {
    try {
        SendDataTransit(instructData);
    } catch (const std::exception& e) {
        _l::e(e.what());
    }
}

size_t SendProcess::Pending() {
    std::lock_guard lock(mutex_);
    return mSendData.size();
}

void SendProcess::Run() {
    bool marker = false;
    std::deque<InstructDataPtr> taken;
    while (mIsThreadRunning.load()) {
        if (taken.empty()) {
            std::unique_lock lock(mutex_);
            busy_ = false;  // the last batch is through
            if (mSendData.empty()) {
                cv_.wait(lock, [this] { return !mSendData.empty() || !mIsThreadRunning.load(); });
                continue;  // the flag is checked before anything is taken
            }
            // Everything queued is taken at once: the producers meet the lock once per burst,
            // not once per instruction.
            taken.swap(mSendData);
            busy_ = true;
        }
        InstructDataPtr item = std::move(taken.front());
        taken.pop_front();
        // The lock is released before the send: a producer never waits for an HTTP exchange or
        // a socket write. This thread is the only consumer, so instructions still leave in
        // queue order.
        if (!item || item->action == 0) {
            _l::w("空数据，停止发送线程");
            marker = true;
            break;
        }
        // Drains the queue without pausing between instructions: the wait above is the only
        // idle point, so a burst of script messages is not held back.
        TransitLogged(item);
    }
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;  // nothing is handed on any more, not even by a producer
    }
    if (!marker) _l::w("停止发送线程");
    _l::l("SendProcess stop.");
}

void SendProcess::Dispose() {
    mIsThreadRunning.store(false);
    {
        std::lock_guard lock(mutex_);
        mSendData.push_back(NetConstants::Make(0, 0));
        cv_.notify_all();
    }
    sendWrapper->Dispose();
}

}  // namespace host
