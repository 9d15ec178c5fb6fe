#pragma once
// SocketCommunication: the TCP transport of the game protocol (IPv4).
//
// Threads and what they touch:
//   - the caller of Connect (main thread or the reconnect thread) makes a new Link (one socket)
//     and starts the connect thread for it;
//   - the connect thread connects with a bounded wait, then starts the Link's receive thread and
//     reports ACTION_CONNECTED_IP, or reports ACTION_CONNECT_FAIL;
//   - the receive thread cuts frames out of the stream, answers the handshake challenge on its
//     own Link and hands every other instruction to the receptor (the bridge);
//   - sending threads (send process, merging sender, heartbeat, main) call Send on the current
//     Link; a per-Link write lock keeps each frame's bytes together on the stream.
// The current Link is swapped under linkMutex_, which is never held across a blocking call.
// Flags are atomics. CannelConnect and Dispose shut the socket down (ending a blocked read) and
// return without waiting: they may run on the receive process thread, which the receive thread
// may itself be waiting for. Each Link's file descriptor is closed by the last of its owners.
// Threads end by their Link's flags; the bridge's disposal joins them (NetThread).
//
// Frames across a slow peer: a receive time-out between frames leaves the connection up; once a
// frame's first byte has arrived it is read until whole, and only a peer that closes in the
// middle of it, or three receive time-outs in a row without a byte of it, is a lost connection.
// A peer that closes between frames is found by the heartbeat or a later send.
//
// Every failure becomes one locally produced ACTION_CONNECT_FAIL instruction carrying the notice
// code 3 "网络连接失败或连接超时，请重试。", unless the transport is disposed or the server has
// announced the disconnection (then it is only logged). A loss found by a receive thread is
// reported at most once by it; a stopped (cancelled) connection reports nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/net/transport/ICommunication.h"
#include "host/net/transport/ServerData.h"

namespace host {

class SocketCommunication : public ICommunication,
                            public std::enable_shared_from_this<SocketCommunication> {
public:
    // Frames above this length are refused like a bad length prefix: the receive thread would
    // otherwise allocate whatever a peer announces.
    static constexpr std::int32_t kMaxFrameLength = 16 * 1024 * 1024;

    static std::shared_ptr<SocketCommunication> Create();
    ~SocketCommunication() override;

    void Init(const ServerData& serverInfo, std::weak_ptr<IReceptor> receptor) override;
    void Connect(int connectTimeout) override;
    void CannelConnect() override;
    bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data) override;
    // Not supported by this transport: logs an error and returns false.
    bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data,
              ResponseCallback callback) override;
    void Dispose() override;

    // Reports a locally produced instruction of `model`/`action` with the code 3 notice.
    void ErrorHandle(std::uint8_t model, std::int16_t action);

    // True while the current connection may send and receive.
    bool isThreadRunning() const;
    bool isDisposed() const { return mIsDispose.load(); }
    bool serverDisconnected() const { return serverDiscoNet.load(); }
    const ServerData& serverInfo() const { return _serverInfo; }

    struct Link;

private:
    // Members added here end in '_'; the others keep the system's own names.
    SocketCommunication() = default;

    std::shared_ptr<Link> CurrentLink() const;
    bool IsCurrent(const std::shared_ptr<Link>& link) const;
    bool SendOn(const std::shared_ptr<Link>& link, const IoBuffer& data);
    void SendSyncProtocol(const std::shared_ptr<Link>& link, const std::string& sign);
    void ConnectThread(std::shared_ptr<Link> link, int connectTimeout);
    void ReceiveThread(std::shared_ptr<Link> link);
    // Handles one received frame without its length prefix: answers a challenge, passes the
    // rest on. False when there is no receptor.
    bool HandleFrame(const std::shared_ptr<Link>& link, std::vector<std::uint8_t> bytes);

    ServerData _serverInfo;
    std::weak_ptr<IReceptor> _receptor;

    mutable std::mutex linkMutex_;
    std::shared_ptr<Link> mSocket;  // the current connection

    std::atomic<bool> mIsDispose{false};
    // Set by Dispose for good: a transport is never reused after it (the factory makes a new
    // one), so a late Connect from a stopping reconnect thread cannot open a connection that
    // nobody would stop.
    bool disposed_ = false;  // guarded by linkMutex_
    std::atomic<bool> serverDiscoNet{false};
};

}  // namespace host
