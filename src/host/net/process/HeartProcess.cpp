/*
 * Runs one heartbeat loop per StartHeart call: a run gets its own parameters and stop signal,
 * sends its first heartbeat from the calling thread and leaves the later ones to a 100 ms tick.
 * SendHeartWith clears the answered flag and HeartCallback sets it again; the tick reads that flag
 * to choose between sending the next heartbeat and checking the timeout. A run that times out
 * stops itself and hands ACTION_CONNECT_FAIL to the receptor, so another StartHeart is needed to
 * resume.
 */
#include "host/net/process/HeartProcess.h"

#include <future>

#include "host/logging/_l.h"
#include "host/net/protocol/HeartRequest.h"
#include "host/net/protocol/NetConstants.h"
#include "host/util/_c.h"

namespace host {
namespace {

std::int64_t Now() {
    return _c::GetCurrentTime();
}

}  // namespace

std::shared_ptr<HeartProcess> HeartProcess::Create(std::weak_ptr<IReceptor> receptor) {
    std::shared_ptr<HeartProcess> p(new HeartProcess());
    p->receptor = std::move(receptor);
    return p;
}

// Hands out a shared reference, so a caller can go on using the parameters after the lock is
// released even if StartHeart replaces them meanwhile. Null before the first StartHeart.
std::shared_ptr<HeartParamData> HeartProcess::Param() const {
    std::lock_guard lock(mutex_);
    return mHeartParam;
}

bool HeartProcess::isThreadRunning() const {
    std::lock_guard lock(mutex_);
    return mHeartThread && mHeartThread->Alive() && stop_ && !stop_->Stopped();
}

void HeartProcess::StartHeart(std::int32_t invertTime, std::int32_t timeout) {
    auto param = std::make_shared<HeartParamData>();
    param->HeartInvertTime.store(invertTime);
    param->HeartTimeout.store(timeout);
    std::shared_ptr<StopSignal> oldStop;
    bool wasRunning = false;
    auto stop = std::make_shared<StopSignal>();
    {
        std::lock_guard lock(mutex_);
        sendWrapper = std::make_shared<DiligentSendWrapper>();
        mHeartParam = param;
        wasRunning = mHeartThread && mHeartThread->Alive();
        oldStop = std::exchange(stop_, stop);
    }
    if (wasRunning) _l::l("停止当前心跳包！");
    if (oldStop) oldStop->Stop();
    // The thread's start step completes before the first heartbeat records its send time.
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> startedDone = started->get_future();
    // The thread captures its own param and stop instead of reading the members, so a later
    // StartHeart cannot change what this run works on; self keeps the process alive until Run
    // returns.
    auto thread =
        NetThread::Start("HeartProcess", [self = shared_from_this(), param, stop, started] {
            _l::l("HeartProcess线程启动");
            if (param->CurrentSendInvite.load() == 0) {
                param->CurrentSendInvite.store(Now());
                param->LastHeardSendTime.store(0);
            }
            started->set_value();
            self->Run(param, stop);
        });
    {
        std::lock_guard lock(mutex_);
        mHeartThread = thread;
    }
    startedDone.wait();
    SendHeartWith(*param);
}

void HeartProcess::Run(std::shared_ptr<HeartParamData> param, std::shared_ptr<StopSignal> stop) {
    while (stop->SleepFor(100)) {
        const std::int64_t now = Now();
        if (param->HeartCallback.load()) {
            // The request is consumed only here, once the last heartbeat is answered; one made
            // while an answer is outstanding stays pending. With an interval of 5000, a send at 0
            // and a request at 1000, the next tick sends at about 1100 at the latest and the
            // interval restarts from there.
            if (param->DiligentSend.exchange(false)) {
                param->CurrentSendInvite.store(now);
                SendHeartWith(*param);
            } else if (now - param->CurrentSendInvite.load() >= param->HeartInvertTime.load()) {
                param->CurrentSendInvite.store(now);
                SendHeartWith(*param);
            }
        } else if (now - param->LastHeardSendTime.load() >= param->HeartTimeout.load()) {
            // Stopping its own signal ends the loop at the next SleepFor, so one run reports the
            // loss once.
            stop->Stop();
            _l::w("心跳包超时");
            if (auto r = receptor.lock()) {
                r->ReceiveData(NetConstants::Make(NetConstants::MODULE_SYS,
                                                  NetConstants::ACTION_CONNECT_FAIL));
            }
        }
    }
}

void HeartProcess::SendHeart() {
    if (auto param = Param()) SendHeartWith(*param);
}

void HeartProcess::SendHeartWith(HeartParamData& param) {
    std::shared_ptr<DiligentSendWrapper> wrapper;
    {
        std::lock_guard lock(mutex_);
        wrapper = sendWrapper;
    }
    auto instruct = NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_HEART);
    instruct->sessionid = NetConstants::SESSION_ID.Get();
    auto body = std::make_shared<HeartRequest>();
    body->uiTag = NetConstants::CURRENT_UI_TAG.Get();
    instruct->message = body;
    // The send time is taken before the write so that an answer arriving meanwhile finds it.
    if (param.HeartCallback.load()) param.LastHeardSendTime.store(Now());
    param.HeartCallback.store(false);
    if (wrapper) wrapper->Send(instruct);
}

void HeartProcess::HeartCallback() {
    auto param = Param();
    if (!param) return;
    // The round trip is stored before the flag, so GetHeartTime never sees the answered flag
    // paired with the previous value.
    param->HeartTime.store(Now() - param->LastHeardSendTime.load());
    param->HeartCallback.store(true);
}

void HeartProcess::SetDiligentSend() {
    if (auto param = Param()) param->DiligentSend.store(true);
}

std::int64_t HeartProcess::GetHeartTime() const {
    auto param = Param();
    if (!param) return 0;
    const std::int64_t last = param->HeartTime.load();
    if (param->HeartCallback.load()) return last;
    // With a last round trip of 40 ms, a heartbeat waiting for 25 ms still reports 40, and one
    // waiting for 300 ms reports 300, so a stalling connection shows before its answer arrives.
    return std::max(last, Now() - param->LastHeardSendTime.load());
}

void HeartProcess::Dispose() {
    _l::l("HeartProcess线程关闭");
    std::shared_ptr<StopSignal> stop;
    {
        std::lock_guard lock(mutex_);
        stop = stop_;
    }
    if (stop) stop->Stop();
}

}  // namespace host
