#include "host/net/SendProcess.h"

#include "host/logging/_l.h"
#include "host/net/NetConstants.h"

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
    std::lock_guard lock(mutex_);
    mSendData.push_back(std::move(instructData));
    cv_.notify_one();
}

bool SendProcess::SendDataTransit(const InstructDataPtr& instructData) {
    return sendWrapper->Send(instructData);
}

size_t SendProcess::Pending() {
    std::lock_guard lock(mutex_);
    return mSendData.size();
}

void SendProcess::Run() {
    bool marker = false;
    while (mIsThreadRunning.load()) {
        InstructDataPtr item;
        {
            std::unique_lock lock(mutex_);
            if (mSendData.empty()) {
                cv_.wait(lock, [this] { return !mSendData.empty() || !mIsThreadRunning.load(); });
                continue;  // the flag is checked before anything is taken
            }
            item = std::move(mSendData.front());
            mSendData.pop_front();
        }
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
        try {
            SendDataTransit(item);
        } catch (const std::exception& e) {
            _l::e(e.what());
        }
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
