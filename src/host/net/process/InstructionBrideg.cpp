/*
 * Ties the processes of a connection together and routes the instructions between them. Outgoing
 * instructions pass through Send to the send process; incoming ones are queued by ReceiveData or
 * ReceiveAll and come back on the receive thread through NotifyHandle, which updates the heartbeat
 * and connection processes and forwards the rest to NotifyCenter. Methods copy or move a process
 * reference out under mutex_ and call it after unlocking, because a process may call back into the
 * bridge. A call whose process does not exist does nothing or returns false or 0.
 */
#include "host/net/process/InstructionBrideg.h"

#include "host/logging/_l.h"
#include "host/net/process/ConnectProcess.h"
#include "host/net/process/HeartProcess.h"
#include "host/net/process/ReceiveProcess.h"
#include "host/net/process/SendProcess.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/script/NotifyCenter.h"
#include "host/net/transport/CommunicationFactory.h"
#include "host/net/transport/NetSpeedCal.h"
#include "host/net/transport/NetThread.h"

namespace host {
namespace {

// A function-local static is built on first use and its initialisation is thread-safe, so the lock
// is ready however early it is needed.
std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
// Read or replace the returned reference only while holding InstanceMutex.
std::shared_ptr<InstructionBrideg>& Slot() {
    static std::shared_ptr<InstructionBrideg> instance;
    return instance;
}

bool IsSys(const InstructData& i, std::int16_t action) {
    return i.model == NetConstants::MODULE_SYS && i.action == action;
}

}  // namespace

std::shared_ptr<InstructionBrideg> InstructionBrideg::Instance() {
    std::shared_ptr<InstructionBrideg> created;
    {
        std::lock_guard lock(InstanceMutex());
        if (Slot()) return Slot();
        created.reset(new InstructionBrideg());
        Slot() = created;
    }
    // Start needs an object already owned by a shared_ptr, since it calls weak_from_this, and it
    // runs after the instance lock is released so that no thread is started under that lock.
    created->Start();
    return created;
}

std::shared_ptr<InstructionBrideg> InstructionBrideg::Current() {
    std::lock_guard lock(InstanceMutex());
    return Slot();
}

InstructionBrideg::~InstructionBrideg() = default;

void InstructionBrideg::Start() {
    // The bridge owns its processes, so they get only a weak reference back; a strong one would
    // form a cycle and keep both alive.
    auto self = weak_from_this();
    auto send = SendProcess::Create();
    auto receive = ReceiveProcess::Create(self);
    {
        // Both references are in place before the threads start below, so an instruction arriving
        // early already finds the receive queue.
        std::lock_guard lock(mutex_);
        sendProcess_ = send;
        receiveProcess_ = receive;
    }
    CommunicationFactory::Instance()->SetReceptor(self);
    // The network threads only post to an existing center (NotifyCenter::Current): make sure
    // there is one for this session before any of them starts.
    NotifyCenter::Instance();
    send->StartWorking();
    receive->StartWorking();
    NetSpeedCal::Instance()->Start();
}

std::shared_ptr<ConnectProcess> InstructionBrideg::connectProcess() const {
    std::lock_guard lock(mutex_);
    return connectProcess_;
}

std::shared_ptr<HeartProcess> InstructionBrideg::heartProcess() const {
    std::lock_guard lock(mutex_);
    return heartProcess_;
}

std::shared_ptr<SendProcess> InstructionBrideg::sendProcess() const {
    std::lock_guard lock(mutex_);
    return sendProcess_;
}

void InstructionBrideg::initCommunication(const std::string& ip, int port,
                                          const std::string& urlInterface,
                                          CommunicationType commType) {
    auto factory = CommunicationFactory::Instance();
    factory->SetReceptor(weak_from_this());
    factory->Create(ip, port, urlInterface, commType, weak_from_this());
}

void InstructionBrideg::initSessionId(const std::string& sessionId) {
    NetConstants::SESSION_ID.Set(sessionId);
}

void InstructionBrideg::Connect(std::int64_t failRetryTime) {
    Connect(failRetryTime, 0, 2000);
}

// The second argument is the connect timeout, not the notify time: Connect(3000, 500) becomes
// Connect(3000, 0, 500), and Connect(3000) becomes Connect(3000, 0, 2000).
void InstructionBrideg::Connect(std::int64_t failRetryTime, std::int32_t connectTimeout) {
    Connect(failRetryTime, 0, connectTimeout);
}

void InstructionBrideg::Connect(std::int64_t failRetryTime, std::int32_t disconnectNotifyTime,
                                std::int32_t connectTimeout) {
    std::shared_ptr<ConnectProcess> process;
    {
        std::lock_guard lock(mutex_);
        // Later calls reuse this process with new times until CancelConnect or Dispose takes it
        // out.
        if (!connectProcess_) connectProcess_ = ConnectProcess::Create(weak_from_this());
        process = connectProcess_;
    }
    process->Connect(failRetryTime, disconnectNotifyTime, connectTimeout);
}

void InstructionBrideg::CancelConnect() {
    std::shared_ptr<ConnectProcess> process;
    {
        std::lock_guard lock(mutex_);
        // Moving the reference out leaves it null, so from here Send refuses and isConnect is
        // false until the next Connect creates a new process.
        process = std::move(connectProcess_);
    }
    if (process) {
        process->CancelConnect();
        process->Dispose();
    }
}

void InstructionBrideg::ReConnect() {
    if (auto process = connectProcess()) process->ReConnect();
}

bool InstructionBrideg::isConnect() const {
    auto process = connectProcess();
    return process && process->Connected();
}

void InstructionBrideg::ChangedBackend(bool focus) {
    if (auto process = connectProcess()) process->setInBackend(!focus);
}

void InstructionBrideg::StartHeart(std::int32_t invertTime, std::int32_t timeout) {
    auto heart = HeartProcess::Create(weak_from_this());
    std::shared_ptr<HeartProcess> old;
    {
        std::lock_guard lock(mutex_);
        // The new process takes the place before the old one is stopped, so answers handled from
        // now on count for the new run.
        old = std::exchange(heartProcess_, heart);
    }
    if (old) old->Dispose();
    heart->StartHeart(invertTime, timeout);
}

std::int64_t InstructionBrideg::GetHeartTime() const {
    auto heart = heartProcess();
    return heart ? heart->GetHeartTime() : 0;
}

void InstructionBrideg::SendHeart() {
    // Only requests a heartbeat: the heartbeat thread sends it on a later tick, once the previous
    // one is answered.
    if (auto heart = heartProcess()) heart->SetDiligentSend();
}

bool InstructionBrideg::Send(InstructDataPtr instructData) {
    std::shared_ptr<SendProcess> send;
    {
        std::lock_guard lock(mutex_);
        // The send process exists from Start on, so the connection process is what tells whether
        // Connect was called. A true result means queued, not written.
        if (!connectProcess_) {
            _l::l("未初始化连接");
            return false;
        }
        send = sendProcess_;
    }
    if (!send) return false;
    send->send(std::move(instructData));
    return true;
}

bool InstructionBrideg::ReceiveData(InstructDataPtr instructData) {
    std::shared_ptr<ReceiveProcess> receive;
    {
        std::lock_guard lock(mutex_);
        receive = receiveProcess_;
    }
    if (!receive) return false;
    receive->ReceiveData(std::move(instructData));
    return true;
}

bool InstructionBrideg::ReceiveAll(std::vector<InstructDataPtr> instructs) {
    std::shared_ptr<ReceiveProcess> receive;
    {
        std::lock_guard lock(mutex_);
        receive = receiveProcess_;
    }
    if (!receive) return false;
    receive->ReceiveAll(std::move(instructs));
    return true;
}

// Runs the connection logic before the scripts hear of an event. Heartbeat answers,
// ACTION_CONNECTED_IP and ACTION_CONNECT_FAIL end here; the other instructions reach the center.
void InstructionBrideg::NotifyHandle(const InstructDataPtr& instructData) {
    if (!instructData) return;
    InstructData& instruct = *instructData;
    if (IsSys(instruct, NetConstants::ACTION_HEART_CALLBACK)) {
        if (auto heart = heartProcess()) heart->HeartCallback();
        return;
    }
    if (IsSys(instruct, NetConstants::ACTION_CONNECTED_IP)) return;
    if (IsSys(instruct, NetConstants::ACTION_CONNECT_SUCCESS)) {
        NetConstants::SESSION_ID.Set(instruct.sessionid);
        _l::l("连接成功,id:{0}", instruct.sessionid);
        auto process = connectProcess();
        // Read before ConnectSuccess so that it describes the state before this event. If a
        // connection had already succeeded, the action is rewritten in place and the center gets
        // ACTION_RECONNECT_SUCCESS instead of ACTION_CONNECT_SUCCESS.
        const bool before = process && process->isConnectedSuccess();
        if (process) process->ConnectSuccess();
        if (before) instruct.action = NetConstants::ACTION_RECONNECT_SUCCESS;
    } else if (IsSys(instruct, NetConstants::ACTION_HTTP_CONNECT_SUCCESS)) {
        // Ends the state set by ACTION_SERVER_NET_DISCONNECT, so a later connection loss leads to
        // ConnectFail again.
        serverDisconnect.store(false);
        if (auto process = connectProcess()) process->ConnectSuccess();
    } else if (IsSys(instruct, NetConstants::ACTION_CONNECT_FAIL)) {
        NetConstants::SESSION_ID.Set("");
        _l::l("心跳包停止发送,session重置为空");
        std::shared_ptr<HeartProcess> heart;
        {
            std::lock_guard lock(mutex_);
            // Taken out for good: after a connection loss there is no heartbeat until StartHeart
            // is called again.
            heart = std::move(heartProcess_);
        }
        if (heart) heart->Dispose();
        // After ACTION_SERVER_NET_DISCONNECT has set the flag, a following ACTION_CONNECT_FAIL
        // stops here and ConnectFail is not called.
        if (serverDisconnect.load()) {
            _l::l("服务端主动断开连接，不再重连");
            return;
        }
        _l::l("网络连接断开");
        if (auto process = connectProcess()) process->ConnectFail();
        return;
    } else if (IsSys(instruct, NetConstants::ACTION_SERVER_NET_DISCONNECT)) {
        // No return here: the instruction goes on to the center as well.
        serverDisconnect.store(true);
    }
    // A center disposed before the bridge (the teardown order) takes nothing any more.
    if (auto center = NotifyCenter::Current()) center->Notify(instructData);
}

void InstructionBrideg::regReceptorHandle(std::shared_ptr<IReceptorHandle> handle) {
    std::lock_guard lock(mutex_);
    _receptorHandle = std::move(handle);
}

void InstructionBrideg::Dispose() {
    // The exchange lets one call through; a second one returns at once, even while the first is
    // still tearing down.
    if (disposed_.exchange(true)) return;
    // The caller may hold the bridge only through the single instance dropped below.
    const auto keep = shared_from_this();
    _l::l("Dispose In InstructionBrideg.");
    std::shared_ptr<SendProcess> send;
    std::shared_ptr<ReceiveProcess> receive;
    std::shared_ptr<HeartProcess> heart;
    std::shared_ptr<ConnectProcess> connect;
    {
        std::lock_guard lock(mutex_);
        // From here Send and ReceiveData return false. The processes are disposed after unlocking
        // because ReceiveProcess::Dispose waits for the queue's lock, which a running NotifyHandle
        // holds while it may itself need mutex_; holding mutex_ across that call could deadlock.
        send = std::move(sendProcess_);
        receive = std::move(receiveProcess_);
        heart = std::move(heartProcess_);
        connect = std::move(connectProcess_);
    }
    // An HTTP exchange in progress keeps the send thread busy: abort it first so that joining
    // the network threads does not wait for the request time-out.
    if (auto http = CommunicationFactory::Instance()->getHttp()) http->Dispose();
    if (send) send->Dispose();
    if (receive) receive->Dispose();
    if (heart) heart->Dispose();
    if (connect) connect->Dispose();
    CommunicationFactory::DisposeInstance();
    NetSpeedCal::Instance()->Stop();
    {
        std::lock_guard lock(InstanceMutex());
        // The comparison keeps a newer bridge in place if the slot no longer holds this one.
        if (Slot().get() == this) Slot().reset();
    }
    // Every owner has been told to stop; now wait for the threads themselves.
    NetThread::JoinAll();
}

}  // namespace host
