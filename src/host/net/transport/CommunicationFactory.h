#pragma once
// CommunicationFactory: creates and holds the transports of the game connection (one socket
// transport, one HTTP transport).
//
// Threads: Create and Dispose run on the main thread; get/getHttp/CannelConnect/ErrorHandle are
// called from the send, merging, heartbeat, reconnect and receive process threads. The two
// transport references are guarded by one mutex that is never held while a transport works
// (a replaced transport is disposed after the lock is released). Safe to call from any thread.

#include <memory>
#include <mutex>
#include <string>

#include "host/net/transport/CommunicationType.h"
#include "host/net/transport/ICommunication.h"

namespace host {

class CommunicationFactory {
public:
    static std::shared_ptr<CommunicationFactory> Instance();
    // Drops the single instance (if any) and disposes its transports.
    static void DisposeInstance();

    // HTTP/HTTPS: a new HTTP transport replaces the previous one. SOCKET: a previous socket
    // transport is disposed ("reconnect communication.") and a new one takes its place. Any
    // other type: nothing. The new transport is initialised with the endpoint and `receptor`.
    void Create(const std::string& ip, int port, const std::string& urlInterface,
                CommunicationType commType, std::weak_ptr<IReceptor> receptor);
    // The socket transport, or nullptr.
    std::shared_ptr<ICommunication> get() const;
    // The HTTP transport, or nullptr.
    std::shared_ptr<ICommunication> getHttp() const;
    // CannelConnect on each transport that exists.
    void CannelConnect();
    // Reports that the network is not set up: ACTION_SYS_ERROR with the notice code 100
    // "未初始化网络信息。" queued on the receptor set by SetReceptor (the bridge).
    void ErrorHandle();
    // Where ErrorHandle reports (the bridge sets itself at creation).
    void SetReceptor(std::weak_ptr<IReceptor> receptor);
    // Disposes both transports (they stop at once; no waiting).
    void Dispose();

private:
    // Members added here end in '_'; the others keep the system's own names.
    CommunicationFactory() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<ICommunication> _communication;
    std::shared_ptr<ICommunication> _httpCommunication;
    std::weak_ptr<IReceptor> receptor_;
};

}  // namespace host
