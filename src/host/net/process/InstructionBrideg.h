#pragma once
// InstructionBrideg: the single entry point of the game connection.
//
// The scripts choose the server and transport (initCommunication), connect, start the heartbeat,
// reconnect and ask whether the connection is up. Inside the host the bridge owns the send and
// receive processes (created with the instance), the connection process (on the first Connect)
// and the heartbeat process (StartHeart), receives every instruction that a transport or a
// process produces (ReceiveData -> receive queue) and dispatches them (NotifyHandle, on the
// receive process thread): heartbeat answers and connection events end in the connection logic,
// everything else goes on to NotifyCenter and from there to the scripts.
//
// Threads: script-facing operations run on the main thread; NotifyHandle on the receive process
// thread only, so the connection and heartbeat state changes it makes are serialised. The
// references to the processes are guarded by one mutex that is never held while a process works.
// Dispose (main thread) stops every process and transport, then joins every network thread
// (NetThread::JoinAll): afterwards no thread of the game network is left running. The next
// Instance() builds a fresh bridge.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/net/transport/CommunicationType.h"
#include "host/net/transport/ICommunication.h"

namespace host {

class SendProcess;
class ReceiveProcess;
class HeartProcess;
class ConnectProcess;

class InstructionBrideg : public IReceptor, public std::enable_shared_from_this<InstructionBrideg> {
public:
    // The bridge; the first use creates it and starts the send and receive processes and the
    // flow thread. Main thread.
    static std::shared_ptr<InstructionBrideg> Instance();
    // The bridge if one exists (no creation); any thread.
    static std::shared_ptr<InstructionBrideg> Current();

    // --- called by the scripts (main thread) ---
    void initCommunication(const std::string& ip, int port, const std::string& urlInterface,
                           CommunicationType commType);
    void initSessionId(const std::string& sessionId);
    void Connect(std::int64_t failRetryTime);
    void Connect(std::int64_t failRetryTime, std::int32_t connectTimeout);
    void Connect(std::int64_t failRetryTime, std::int32_t disconnectNotifyTime,
                 std::int32_t connectTimeout);
    void CancelConnect();
    void ReConnect();
    bool isConnect() const;
    // focus false: the application went to the background; true: it is back.
    void ChangedBackend(bool focus);
    void StartHeart(std::int32_t invertTime, std::int32_t timeout);
    std::int64_t GetHeartTime() const;
    void SendHeart();
    // Stops everything, joins the network threads and drops the single instance.
    void Dispose();

    // --- host-internal ---
    // Queues on the send process; false ("未初始化连接") before any Connect.
    bool Send(InstructDataPtr instructData);
    bool ReceiveData(InstructDataPtr instructData) override;
    bool ReceiveAll(std::vector<InstructDataPtr> instructs) override;
    void NotifyHandle(const InstructDataPtr& instructData) override;
    void regReceptorHandle(std::shared_ptr<IReceptorHandle> handle);

    bool serverDisconnected() const { return serverDisconnect.load(); }
    std::shared_ptr<ConnectProcess> connectProcess() const;
    std::shared_ptr<HeartProcess> heartProcess() const;
    std::shared_ptr<SendProcess> sendProcess() const;

    ~InstructionBrideg() override;

private:
    // Members added here end in '_'; the others keep the system's own names.
    InstructionBrideg() = default;
    void Start();

    mutable std::mutex mutex_;
    std::shared_ptr<IReceptorHandle> _receptorHandle;
    std::shared_ptr<SendProcess> sendProcess_;
    std::shared_ptr<ReceiveProcess> receiveProcess_;
    std::shared_ptr<HeartProcess> heartProcess_;
    std::shared_ptr<ConnectProcess> connectProcess_;
    std::atomic<bool> serverDisconnect{false};
    std::atomic<bool> disposed_{false};
};

}  // namespace host
