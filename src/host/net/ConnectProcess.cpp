/*
 * Starts connection attempts on the socket transport and keeps retrying in the background after a
 * failure. Connect and ReConnect only begin an attempt; its outcome comes back through
 * ConnectSuccess or ConnectFail. A failure starts a thread in ReconnectThread if none is running,
 * and later failures feed that thread by raising ConnectFialCallback. connecting_ holds off
 * further Connect and ReConnect attempts until a success, a cancellation, a missing transport or
 * the end of the thread clears it. mutex_ is not recursive, so Params must be called before taking
 * it.
 */
#include "host/net/ConnectProcess.h"

#include <fmt/format.h>

#include <random>

#include "host/logging/_l.h"
#include "host/net/CommunicationFactory.h"
#include "host/net/ErrorCode.h"
#include "host/net/NetConstants.h"
#include "host/net/NoticeMssage.h"
#include "host/net/NotifyCenter.h"
#include "host/util/_c.h"

namespace host {
namespace {

std::int64_t Now() {
    return _c::GetCurrentTime();
}

int RandomMs(int from, int to) {
    thread_local std::mt19937 rng(std::random_device{}());
    return std::uniform_int_distribution<int>(from, to)(rng);
}

}  // namespace

std::shared_ptr<ConnectProcess> ConnectProcess::Create(std::weak_ptr<IReceptor> receptor) {
    std::shared_ptr<ConnectProcess> p(new ConnectProcess());
    p->receptor = std::move(receptor);
    return p;
}

std::shared_ptr<ConnectParamData> ConnectProcess::Params() const {
    std::lock_guard lock(mutex_);
    return mConnectParam;
}

bool ConnectProcess::Reconnecting() const {
    std::lock_guard lock(mutex_);
    return mConnectThread && mConnectThread->Alive();
}

bool ConnectProcess::ConnectTransport(std::int32_t timeout) {
    auto socket = CommunicationFactory::Instance()->get();
    if (!socket) return false;
    socket->Connect(timeout);
    return true;
}

void ConnectProcess::Connect(std::int64_t failRetryTime, std::int32_t disconnectNotifyTime,
                             std::int32_t connectTimeout) {
    auto param = Params();
    // Stored before the connecting_ test, so a call made during an attempt still changes the
    // limits, which a running reconnect thread reads again each round.
    if (param) {
        param->ConnectFailRetryTime.store(failRetryTime);
        param->DisconnectNotifyTime.store(disconnectNotifyTime);
        param->ConnectTimeout.store(connectTimeout);
    }
    if (connecting_.load()) return;
    connecting_.store(true);
    if (!param) {
        param = std::make_shared<ConnectParamData>();
        param->ConnectFailRetryTime.store(failRetryTime);
        param->DisconnectNotifyTime.store(disconnectNotifyTime);
        param->ConnectTimeout.store(connectTimeout);
        param->LastConnectTime.store(Now());
        std::lock_guard lock(mutex_);
        mConnectParam = param;
    }
    if (!ConnectTransport(param->ConnectTimeout.load())) connecting_.store(false);
}

void ConnectProcess::ReConnect() {
    if (connecting_.load()) return;
    connecting_.store(true);
    auto param = Params();
    if (!param) {
        param = std::make_shared<ConnectParamData>();
        std::lock_guard lock(mutex_);
        mConnectParam = param;
    }
    param->IsConnectedServer.store(true);
    param->IsFirstDisconnect.store(true);
    param->LastConnectTime.store(Now());
    StopReconnect(false);
    isConnectedSuccess_.store(true);
    connected_.store(false);
    if (!ConnectTransport(param->ConnectTimeout.load())) {
        _l::l("连接器未初始化");
        connecting_.store(false);
    }
}

void ConnectProcess::StopReconnect(bool wait) {
    std::shared_ptr<StopSignal> stop;
    std::shared_ptr<NetThread> thread;
    {
        // The pointers are copied under the lock and used after it, so the wait below does not
        // hold up other callers of Params or ConnectFail.
        std::lock_guard lock(mutex_);
        stop = reconnectStop_;
        thread = mConnectThread;
    }
    if (stop) stop->Stop();
    if (wait && thread) thread->WaitFor(std::chrono::milliseconds(650));
}

void ConnectProcess::ConnectSuccess() {
    if (auto param = Params()) {
        param->IsConnectedServer.store(true);
        param->IsFirstDisconnect.store(true);
    }
    // Waits for a running reconnect thread to see its stop (it sleeps at most 600 ms).
    StopReconnect(true);
    isConnectedSuccess_.store(true);
    connected_.store(true);
    connecting_.store(false);
}

void ConnectProcess::ConnectFail() {
    auto param = Params();
    if (!param) {
        param = std::make_shared<ConnectParamData>();
        param->LastConnectTime.store(Now());
        std::lock_guard lock(mutex_);
        mConnectParam = param;
    }
    // Only the first failure in a row moves the start of the window. If retries fail 3000 ms and
    // 6000 ms later, the elapsed time still counts from that first failure, so repeated failures
    // do not extend the window.
    if (param->IsFirstDisconnect.load()) param->LastConnectTime.store(Now());
    param->IsFirstDisconnect.store(false);
    param->IsConnectedServer.store(false);
    param->ConnectFialCallback.store(true);
    CommunicationFactory::Instance()->CannelConnect();
    {
        std::lock_guard lock(mutex_);
        // A thread that is alive but already stopped does not count as running, so a failure that
        // arrives while it winds down still gets a new thread.
        const bool running = mConnectThread && mConnectThread->Alive() && reconnectStop_ &&
                             !reconnectStop_->Stopped();
        if (!running && !disposed_) {
            if (inBackend_.load()) {
                _l::e("游戏处理后台进程中，不再重新连接");
            } else {
                _l::w("启动连接网络线程");
                auto stop = std::make_shared<StopSignal>();
                reconnectStop_ = stop;
                // The lambda holds the object, the parameters and its own signal, so the thread
                // stays valid after reconnectStop_ is replaced, and a later stop reaches only the
                // newer thread.
                mConnectThread =
                    NetThread::Start("ConnectProcess", [self = shared_from_this(), param, stop] {
                        self->ReconnectThread(param, stop);
                    });
            }
        }
    }
    connected_.store(false);
}

void ConnectProcess::ReconnectThread(std::shared_ptr<ConnectParamData> param,
                                     std::shared_ptr<StopSignal> stop) {
    try {
        _l::l("ConnectProcess 线程启动");
        if (param->DisconnectNotifyTime.load() == 0) {
            const std::int64_t remaining =
                param->ConnectFailRetryTime.load() - (Now() - param->LastConnectTime.load());
            NotifyDisconnect(static_cast<int>(ErrorCode::NET_DISC),
                             fmt::format(fmt::runtime(kReconnectingText), remaining));
        }
        if (stop->SleepFor(RandomMs(0, 499))) {
            while (stop->SleepFor(RandomMs(400, 599))) {
                const std::int64_t elapsed = Now() - param->LastConnectTime.load();
                const std::int64_t window = param->ConnectFailRetryTime.load();
                if (elapsed >= window) {
                    param->ConnectFailRetryTime.store(0);
                    CommunicationFactory::Instance()->CannelConnect();
                    NotifyDisconnect(static_cast<int>(ErrorCode::NET_DISC_TRY_FAIL),
                                     kReconnectFailText);
                    connecting_.store(false);
                    _l::w("网络连接断开，重试连接失败");
                    break;
                }
                // With a threshold of 3000, a round at 2900 ms stays silent, and one at 3400 ms of
                // a 15000 ms window reports 11600 left.
                if (param->DisconnectNotifyTime.load() < elapsed) {
                    const std::string text =
                        fmt::format(fmt::runtime(kReconnectingText), window - elapsed);
                    NotifyDisconnect(static_cast<int>(ErrorCode::NET_DISC), text);
                    _l::w(text);
                }
                // With a window of 15000 and a limit of 2000, attempts cease from 13000 ms on,
                // while the rounds continue until the window closes and the failure notice is
                // sent.
                if (param->ConnectFailRetryLimitTime.load() >= window - elapsed) {
                    _l::l("到达重试阀值，不再重试");
                } else if (!stop->Stopped() && param->ConnectFialCallback.exchange(false)) {
                    // The exchange clears the flag as it reads it, so each reported failure allows
                    // one new attempt, and a round with an attempt still pending starts none.
                    ConnectTransport(param->ConnectTimeout.load());
                }
            }
        }
    } catch (const std::exception& e) {
        _l::e(e.what());
    }
    connecting_.store(false);
    // Marks the signal after a normal end too, so ConnectFail does not take this thread for a
    // running one while it is still alive.
    stop->Stop();
}

void ConnectProcess::NotifyDisconnect(std::int32_t code, const std::string& text) {
    auto instruct =
        NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_NET_DISCONNECT);
    instruct->message = NoticeMssage::Make(code, text);
    Notify(instruct);
}

void ConnectProcess::Notify(const InstructDataPtr& instructData) {
    if (auto center = NotifyCenter::Current()) center->Notify(instructData);
}

void ConnectProcess::CancelConnect() {
    try {
        connecting_.store(false);
        if (auto param = Params()) {
            param->IsConnectedServer.store(false);
            StopReconnect(false);
            // A zero window makes a reconnect thread started by a later failure give up in its
            // first round, unless Connect has stored a new window.
            param->ConnectFailRetryTime.store(0);
        }
        CommunicationFactory::Instance()->CannelConnect();
        _l::l("取消网络重试连接");
    } catch (const std::exception& e) {
        _l::e(e.what());
    }
}

void ConnectProcess::Dispose() {
    _l::l("ConnectProcess线程关闭");
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex that ConnectFail holds while it starts a thread: either that thread
        // already exists and StopReconnect below stops it, or the flag keeps it from starting.
        disposed_ = true;
    }
    StopReconnect(false);
}

}  // namespace host
