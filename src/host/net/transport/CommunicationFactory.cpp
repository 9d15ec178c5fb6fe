/*
 * Swaps, hands out and tears down the transports of one process-wide factory. Create stores a
 * transport only after its Init, and callers work on shared copies taken under mutex_, so a
 * transport replaced meanwhile stays alive until they finish with it. Two locks are in play,
 * InstanceMutex for the slot and mutex_ for the members, and neither is held while the other is
 * taken.
 */
#include "host/net/transport/CommunicationFactory.h"

#include "host/logging/_l.h"
#include "host/net/protocol/ErrorCode.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/transport/HttpCommunication.h"
#include "host/net/transport/ServerData.h"
#include "host/net/transport/SocketCommunication.h"

namespace host {
namespace {

std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<CommunicationFactory>& Slot() {
    static std::shared_ptr<CommunicationFactory> instance;
    return instance;
}

}  // namespace

std::shared_ptr<CommunicationFactory> CommunicationFactory::Instance() {
    std::lock_guard lock(InstanceMutex());
    if (!Slot()) Slot().reset(new CommunicationFactory());
    return Slot();
}

void CommunicationFactory::DisposeInstance() {
    std::shared_ptr<CommunicationFactory> old;
    {
        // Dispose locks InstanceMutex again and std::mutex is not recursive, so the slot is
        // emptied in this block and the lock is released before that call.
        std::lock_guard lock(InstanceMutex());
        old = std::move(Slot());
    }
    if (old) old->Dispose();
}

void CommunicationFactory::Create(const std::string& ip, int port, const std::string& urlInterface,
                                  CommunicationType commType, std::weak_ptr<IReceptor> receptor) {
    const ServerData server(ip, port, urlInterface, commType);
    std::shared_ptr<ICommunication> created;
    std::shared_ptr<ICommunication> replaced;
    switch (commType) {
        case CommunicationType::HTTP:
        case CommunicationType::HTTPS:
            created = std::make_shared<HttpCommunication>();
            // Init has to come before the exchange, because get and getHttp can give the transport
            // to another thread as soon as it is stored.
            created->Init(server, receptor);
            {
                std::lock_guard lock(mutex_);
                replaced = std::exchange(_httpCommunication, created);
            }
            break;
        case CommunicationType::SOCKET:
            created = SocketCommunication::Create();
            created->Init(server, receptor);
            {
                std::lock_guard lock(mutex_);
                replaced = std::exchange(_communication, created);
            }
            if (replaced) _l::l("reconnect communication.");
            break;
        default:
            return;
    }
    if (replaced) replaced->Dispose();
}

std::shared_ptr<ICommunication> CommunicationFactory::get() const {
    std::lock_guard lock(mutex_);
    return _communication;
}

std::shared_ptr<ICommunication> CommunicationFactory::getHttp() const {
    std::lock_guard lock(mutex_);
    return _httpCommunication;
}

void CommunicationFactory::CannelConnect() {
    auto socket = get();
    auto http = getHttp();
    if (socket) socket->CannelConnect();
    if (http) http->CannelConnect();
}

void CommunicationFactory::SetReceptor(std::weak_ptr<IReceptor> receptor) {
    std::lock_guard lock(mutex_);
    receptor_ = std::move(receptor);
}

void CommunicationFactory::ErrorHandle() {
    std::shared_ptr<IReceptor> receptor;
    {
        std::lock_guard lock(mutex_);
        // The strong reference keeps the receptor alive through ReceiveData, which runs after
        // mutex_ is released.
        receptor = receptor_.lock();
    }
    if (!receptor) return;
    auto instruct = NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_SYS_ERROR);
    instruct->message = NoticeMssage::Make(static_cast<int>(ErrorCode::SHOW_OK), kNetNotInitText);
    receptor->ReceiveData(instruct);
}

void CommunicationFactory::Dispose() {
    std::shared_ptr<ICommunication> socket;
    std::shared_ptr<ICommunication> http;
    {
        std::lock_guard lock(mutex_);
        socket = std::move(_communication);
        http = std::move(_httpCommunication);
    }
    {
        std::lock_guard lock(InstanceMutex());
        // An instance that has already left the slot, as after DisposeInstance, must not remove a
        // newer one stored since. The reset may release the last reference to this object, so the
        // lines after it use only locals.
        if (Slot().get() == this) Slot().reset();
    }
    if (socket) socket->Dispose();
    if (http) http->Dispose();
}

}  // namespace host
