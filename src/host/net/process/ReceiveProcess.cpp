/*
 * Hands queued instructions one by one to the receptor on a single thread. ReceiveData and
 * ReceiveAll append under the lock and wake Run, which skips nothing in between and so keeps the
 * queue's order. Dispose ends the loop after the instruction in hand; those still queued are not
 * handled.
 */
#include "host/net/process/ReceiveProcess.h"

#include "host/logging/_l.h"
#include "host/net/protocol/NetConstants.h"

namespace host {

std::shared_ptr<ReceiveProcess> ReceiveProcess::Create(std::weak_ptr<IReceptor> receptor) {
    std::shared_ptr<ReceiveProcess> p(new ReceiveProcess());
    p->receptor = std::move(receptor);
    return p;
}

void ReceiveProcess::StartWorking() {
    // Set before the thread starts, otherwise Run could find it false and return at once.
    mIsThreadRunning.store(true);
    mReceiveThread =
        NetThread::Start("ReceiveProcess", [self = shared_from_this()] { self->Run(); });
}

void ReceiveProcess::ReceiveData(InstructDataPtr instructData) {
    if (!instructData) return;
    std::lock_guard lock(mutex_);
    mReceiveProcess.push_back(std::move(instructData));
    cv_.notify_one();
}

void ReceiveProcess::ReceiveAll(std::vector<InstructDataPtr> instructs) {
    std::lock_guard lock(mutex_);
    bool queued = false;
    for (auto& instruct : instructs) {
        if (!instruct) continue;
        mReceiveProcess.push_back(std::move(instruct));
        queued = true;
    }
    if (queued) cv_.notify_one();
}

void ReceiveProcess::Run() {
    bool marker = false;
    while (mIsThreadRunning.load()) {
        std::unique_lock lock(mutex_);
        if (mReceiveProcess.empty()) {
            // The wait releases one level of the recursive lock, which is enough because Run holds
            // it exactly once here.
            cv_.wait(lock, [this] { return !mReceiveProcess.empty() || !mIsThreadRunning.load(); });
            continue;
        }
        // Taken off the queue before the handler runs, since the handler may append to the same
        // queue.
        InstructDataPtr item = std::move(mReceiveProcess.front());
        mReceiveProcess.pop_front();
        if (!item || item->action == 0) {
            _l::w("空数据，停止接收线程");
            marker = true;
            break;
        }
        try {
            if (auto r = receptor.lock()) r->NotifyHandle(item);
        } catch (const std::exception& e) {
            _l::e(e.what());
        }
    }
    if (!marker) _l::w("停止接收线程");
    _l::l("ReceiveProcess stop.");
}

void ReceiveProcess::Dispose() {
    mIsThreadRunning.store(false);
    // Taking the lock before notifying closes the gap between Run's check and its sleep, where a
    // wake-up would be lost.
    std::lock_guard lock(mutex_);
    mReceiveProcess.push_back(NetConstants::Make(0, 0));
    cv_.notify_all();
}

}  // namespace host
