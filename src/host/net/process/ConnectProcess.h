#pragma once
// ConnectProcess: starts the socket transport's connection and, after a loss, runs the
// reconnection window: it retries at random intervals of 400..599 ms, tells the scripts how much
// of the window remains (ACTION_NET_DISCONNECT, notice code 3 "网络连接断开，重试连接中。|{ms}")
// and gives up with the code 6 notice when the window is over. All times are milliseconds of the
// local clock (_c::GetCurrentTime).
//
// Threads: the main thread (Connect, ReConnect, CancelConnect, ChangedBackend), the receive
// process thread (ConnectSuccess, ConnectFail) and the reconnect thread share the parameters and
// flags, all atomics. The reconnect thread ends when its StopSignal is set (Dispose,
// CancelConnect, ReConnect, ConnectSuccess) or the window is over; nobody joins it here except
// that ConnectSuccess waits up to 650 ms for it to end. The bridge's disposal joins it
// (NetThread). Notices go straight to NotifyCenter::Notify.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/net/transport/ICommunication.h"
#include "host/net/transport/NetThread.h"

namespace host {

// The connection's parameters and state, shared by the connect process and its reconnect
// thread. Times are _c::GetCurrentTime() values (milliseconds of the local clock); durations
// are milliseconds.
struct ConnectParamData {
    // When the last connect attempt (or the first loss of a connection) began, in ms.
    std::atomic<std::int64_t> LastConnectTime{0};
    // The transport's bound for one connect attempt, in ms.
    std::atomic<std::int32_t> ConnectTimeout{5000};
    // How long after LastConnectTime reconnecting goes on before it gives up, in ms (0 once
    // it has given up).
    std::atomic<std::int64_t> ConnectFailRetryTime{15000};
    // How long a loss may last before the scripts hear of each reconnect round, in ms (0: at
    // once, also when the reconnect thread starts).
    std::atomic<std::int32_t> DisconnectNotifyTime{0};
    // No new attempt is started when less than this is left of ConnectFailRetryTime, in ms.
    std::atomic<std::int64_t> ConnectFailRetryLimitTime{2000};
    // The server is connected (flag).
    std::atomic<bool> IsConnectedServer{false};
    // No loss has been seen since the last successful connect (flag): the first loss restarts
    // LastConnectTime.
    std::atomic<bool> IsFirstDisconnect{true};
    // The last attempt has failed, so the reconnect thread may start another (flag; name as
    // the system spells it).
    std::atomic<bool> ConnectFialCallback{false};
};

class ConnectProcess : public std::enable_shared_from_this<ConnectProcess> {
public:
    static std::shared_ptr<ConnectProcess> Create(std::weak_ptr<IReceptor> receptor);

    void Connect(std::int64_t failRetryTime, std::int32_t disconnectNotifyTime,
                 std::int32_t connectTimeout);
    // A fresh attempt on demand; nothing while one is under way.
    void ReConnect();
    void ConnectSuccess();
    void ConnectFail();
    void CancelConnect();
    void Dispose();
    // Hands a notice instruction to the notification center.
    void Notify(const InstructDataPtr& instructData);

    bool isConnectedSuccess() const { return isConnectedSuccess_.load(); }
    bool Connected() const { return connected_.load(); }
    bool Connecting() const { return connecting_.load(); }
    bool isInBackend() const { return inBackend_.load(); }
    void setInBackend(bool v) { inBackend_.store(v); }
    // True while a reconnect thread runs.
    bool Reconnecting() const;
    // The parameters; nullptr before the first Connect.
    std::shared_ptr<ConnectParamData> Params() const;

private:
    // Members added here end in '_'; the others keep the system's own names.
    ConnectProcess() = default;
    void ReconnectThread(std::shared_ptr<ConnectParamData> param, std::shared_ptr<StopSignal> stop);
    void StopReconnect(bool wait);
    void NotifyDisconnect(std::int32_t code, const std::string& text);
    bool ConnectTransport(std::int32_t timeout);

    std::atomic<bool> isConnectedSuccess_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> inBackend_{false};
    std::weak_ptr<IReceptor> receptor;

    mutable std::mutex mutex_;  // guards the three pointers below (never held while waiting)
    std::shared_ptr<ConnectParamData> mConnectParam;
    std::shared_ptr<NetThread> mConnectThread;
    std::shared_ptr<StopSignal> reconnectStop_;
    bool disposed_ = false;  // no reconnect thread starts after Dispose
};

}  // namespace host
