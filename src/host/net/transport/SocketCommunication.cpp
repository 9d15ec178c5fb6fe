#include "host/net/transport/SocketCommunication.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/logging/_l.h"
#include "host/net/protocol/ErrorCode.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/ProtocolData.h"
#include "host/net/transport/NetSpeedCal.h"
#include "host/net/transport/NetThread.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"
#include "host/util/Md5Util.h"
#include "host/util/TcpConnect.h"

namespace host {

// One TCP connection. The descriptor is closed when the last owner (the transport, the connect
// thread, the receive thread) lets go, so a shutdown never races with a reuse of the number.
struct SocketCommunication::Link {
    std::atomic<int> fd{-1};             // set by the connect thread once connected
    std::atomic<bool> running{true};     // this connection may send and receive
    std::atomic<bool> connected{false};  // the socket is connected (as far as we know)
    std::atomic<bool> cancelled{false};  // stopped by CannelConnect/Dispose/a newer Connect
    std::mutex writeMutex;               // one frame at a time on the stream

    ~Link() {
        if (const int open = fd.load(); open >= 0) ::close(open);
    }
    // Stops the connection; a blocked read or write returns. Returns whether it was connected.
    bool Stop() {
        cancelled.store(true);
        running.store(false);
        const bool was = connected.exchange(false);
        if (const int open = fd.load(); open >= 0) ::shutdown(open, SHUT_RDWR);
        return was;
    }
};

namespace {

using namespace std::chrono_literals;

struct SocketError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Now() {
    return Format::TimeOfDayMillis(LocalTime::Now());
}

std::string ErrnoText(int err) {
    return std::string(std::strerror(err)) + " (" + std::to_string(err) + ")";
}

enum class ReadResult { Full, Idle, Abandoned };

// A frame whose bytes have begun to arrive is waited for across this many receive time-outs in a
// row without a byte before the connection counts as lost (a slow peer is not a dead one).
constexpr int kStalledTimeouts = 3;

// Reads exactly `n` bytes. `started`: bytes of this frame were read before (the length prefix
// for the body). Idle: nothing arrived (the peer closed) and the frame had not started;
// Abandoned: the connection was stopped meanwhile. A receive time-out before the frame has
// started throws SocketError and leaves the connection up. Once it has started, the read goes on
// until the frame is whole; a peer that closes, kStalledTimeouts time-outs in a row without a
// byte, or any other error mark the connection as no longer connected and throw SocketError.
ReadResult ReadFull(SocketCommunication::Link& link, std::uint8_t* buf, int n, bool started) {
    int got = 0;
    int timeouts = 0;
    while (got < n) {
        if (!link.running.load()) return ReadResult::Abandoned;
        const ssize_t r = ::recv(link.fd, buf + got, static_cast<size_t>(n - got), 0);
        if (r > 0) {
            got += static_cast<int>(r);
            started = true;
            timeouts = 0;
            continue;
        }
        if (r == 0) {
            if (!started) return ReadResult::Idle;
            link.connected.store(false);
            throw SocketError("peer closed in the middle of a frame");
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (!started) throw SocketError("receive timed out");
            if (++timeouts < kStalledTimeouts) continue;
            link.connected.store(false);
            throw SocketError("no byte of the frame for " + std::to_string(kStalledTimeouts) +
                              " receive time-outs");
        }
        link.connected.store(false);
        throw SocketError(ErrnoText(err));
    }
    return ReadResult::Full;
}

const char* TrueFalse(bool v) {
    return v ? "True" : "False";
}

}  // namespace

std::shared_ptr<SocketCommunication> SocketCommunication::Create() {
    return std::shared_ptr<SocketCommunication>(new SocketCommunication());
}

SocketCommunication::~SocketCommunication() = default;

void SocketCommunication::Init(const ServerData& serverInfo, std::weak_ptr<IReceptor> receptor) {
    _serverInfo = serverInfo;
    _receptor = std::move(receptor);
    _l::l("init net info:{0}:{1}", _serverInfo.Ip(), _serverInfo.Port());
}

std::shared_ptr<SocketCommunication::Link> SocketCommunication::CurrentLink() const {
    std::lock_guard lock(linkMutex_);
    return mSocket;
}

bool SocketCommunication::IsCurrent(const std::shared_ptr<Link>& link) const {
    std::lock_guard lock(linkMutex_);
    return mSocket == link;
}

bool SocketCommunication::isThreadRunning() const {
    auto link = CurrentLink();
    return link && link->running.load();
}

void SocketCommunication::Connect(int connectTimeout) {
    _l::l("开始连接:{0}", _serverInfo.GetIpAndPort());
    serverDiscoNet.store(false);
    mIsDispose.store(false);
    try {
        in_addr addr{};
        if (::inet_pton(AF_INET, _serverInfo.Ip().c_str(), &addr) != 1)
            throw SocketError("not an IPv4 address: " + _serverInfo.Ip());
        auto link = std::make_shared<Link>();
        std::shared_ptr<Link> old;
        {
            std::lock_guard lock(linkMutex_);
            if (disposed_) {
                _l::l("连接器已释放");
                return;  // the Link closes its descriptor
            }
            old = std::exchange(mSocket, link);
        }
        if (old) old->Stop();  // a connection replaced by a new attempt ends quietly
        NetThread::Start("socket connect", [self = shared_from_this(), link, connectTimeout] {
            self->ConnectThread(link, connectTimeout);
        });
    } catch (const std::exception& e) {
        _l::e(e.what());
        _l::e("连接异常");
        ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
    }
}

void SocketCommunication::ConnectThread(std::shared_ptr<Link> link, int connectTimeout) {
    try {
        // The wait ends at once when the link is stopped (cancelled).
        const TcpConnectResult attempt =
            TcpConnect::Connect(_serverInfo.Ip(), _serverInfo.Port(),
                                connectTimeout > 0 ? connectTimeout : 0, &link->cancelled);
        if (attempt.ok()) {
            TcpConnect::SetTimeouts(attempt.fd, connectTimeout, connectTimeout);
            // Published before `cancelled` is read again: a Stop() that comes now either sees
            // the descriptor (and shuts it down) or is seen below.
            link->fd.store(attempt.fd);
        }
        const bool connected = attempt.ok();
        if (link->cancelled.load()) {
            _l::l("连接已取消");
            return;
        }
        if (connected) {
            link->connected.store(true);
            NetThread::Start("socket receive",
                             [self = shared_from_this(), link] { self->ReceiveThread(link); });
            ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECTED_IP);
            _l::l("连接成功");
        } else {
            link->Stop();
            ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
            _l::l("连接失败==================");
        }
    } catch (const std::exception& e) {
        _l::e(e.what());
        _l::e("连接异常");
        ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
    }
}

void SocketCommunication::CannelConnect() {
    try {
        auto link = CurrentLink();
        if (link && link->Stop()) _l::l("socket close.");
    } catch (const std::exception& e) {
        _l::e(e.what());
    }
}

void SocketCommunication::Dispose() {
    mIsDispose.store(true);
    {
        std::lock_guard lock(linkMutex_);
        disposed_ = true;
    }
    CannelConnect();
}

bool SocketCommunication::Send(std::uint8_t, std::int16_t, const IoBuffer& data) {
    return SendOn(CurrentLink(), data);
}

bool SocketCommunication::Send(std::uint8_t, std::int16_t, const IoBuffer&, ResponseCallback) {
    _l::e("SocketCommunication: Send with a response callback is not supported");
    return false;
}

bool SocketCommunication::SendOn(const std::shared_ptr<Link>& link, const IoBuffer& data) {
    if (data.Length() <= 0) return false;
    if (!link || !link->running.load()) {
        _l::l("接收线程已停止");
        return false;
    }
    if (!link->connected.load()) {
        _l::l("socket已关闭");
        link->running.store(false);
        ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
        return false;
    }
    NetSpeedCal::Instance()->AddUpstream(data.Length());
    const std::uint8_t* bytes = data.DataBuffer().data();
    const int total = data.Length();
    int sent = 0;
    std::lock_guard lock(link->writeMutex);
    while (sent < total) {
        const ssize_t r =
            ::send(link->fd, bytes + sent, static_cast<size_t>(total - sent), MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            _l::e("socket 发送失败,count:" + std::to_string(r));
        } else {
            _l::e("socket 发送失败,msg:" + ErrnoText(errno));
        }
        link->running.store(false);
        link->connected.store(false);
        ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
        return false;
    }
    return true;
}

void SocketCommunication::ReceiveThread(std::shared_ptr<Link> link) {
    bool lossReported = false;
    while (link->running.load()) {
        if (!link->connected.load()) break;
        try {
            std::uint8_t prefix[4];
            ReadResult r = ReadFull(*link, prefix, 4, false);
            if (r == ReadResult::Idle) {
                // The peer closed between frames: the heartbeat time-out or a later send finds
                // the loss; the pause keeps the closed stream from spinning the thread till then.
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (r == ReadResult::Abandoned) continue;
            const std::int32_t length = static_cast<std::int32_t>(
                (std::uint32_t(prefix[0]) << 24) | (std::uint32_t(prefix[1]) << 16) |
                (std::uint32_t(prefix[2]) << 8) | std::uint32_t(prefix[3]));
            const std::int64_t n = static_cast<std::int64_t>(length) - 4;
            if (n < 1 || length > kMaxFrameLength) {
                _l::e("接受信息位数不对");
                ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
                lossReported = true;
                break;
            }
            _l::l("receive byte:{0}", n);
            std::vector<std::uint8_t> bytes(static_cast<size_t>(n));
            r = ReadFull(*link, bytes.data(), static_cast<int>(n), true);
            if (r != ReadResult::Full) continue;
            NetSpeedCal::Instance()->AddDownstream(length);
            // The next read blocks until bytes arrive: no pause here, which would hold back a
            // frame that is already waiting.
            if (!HandleFrame(link, std::move(bytes))) link->running.store(false);
        } catch (const std::exception& e) {
            _l::e(std::string("socket 异常") + e.what() + Now());
            if (link->running.load() && !link->connected.load()) {
                _l::e("网络已断开，处理断线" + Now());
                ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
                lossReported = true;
            }
        }
    }
    link->running.store(false);
    _l::l("网关接收线程退出" + Now());
    // A stopped connection, or one that a newer attempt has replaced, reports nothing: its loss
    // is already being handled and a report would cancel the newer attempt.
    if (!mIsDispose.load() && !lossReported && !link->cancelled.load() && IsCurrent(link)) {
        _l::e("通讯未释放且没发送过断线处理" + Now());
        ErrorHandle(NetConstants::MODULE_SYS, NetConstants::ACTION_CONNECT_FAIL);
    }
}

bool SocketCommunication::HandleFrame(const std::shared_ptr<Link>& link,
                                      std::vector<std::uint8_t> bytes) {
    auto receptor = _receptor.lock();
    if (!receptor) return false;
    IoBuffer io(-1);
    io.PutData(std::move(bytes), 0);
    ProtocolData frame;
    if (!frame.Parse(io)) return true;
    // Handed on together: the receive queue's lock is taken once per frame, not per instruction.
    std::vector<InstructDataPtr> received;
    received.reserve(frame.data.size());
    for (auto& instruct : frame.data) {
        if (instruct->model == NetConstants::MODULE_SYS &&
            instruct->action == NetConstants::ACTION_SYNC) {
            _l::l("net sign:{0}", instruct->sessionid);
            SendSyncProtocol(link, instruct->sessionid);
            continue;
        }
        if (instruct->model == NetConstants::MODULE_SYS &&
            instruct->action == NetConstants::ACTION_SERVER_NET_DISCONNECT) {
            serverDiscoNet.store(true);
        }
        received.push_back(std::move(instruct));
    }
    if (!received.empty()) receptor->ReceiveAll(std::move(received));
    return true;
}

void SocketCommunication::SendSyncProtocol(const std::shared_ptr<Link>& link,
                                           const std::string& sign) {
    const std::string key = NetConstants::SIGN_KEY.Get();
    if (key.empty()) _l::e("handshake_sign_key is not set: the server will refuse the handshake");
    auto reply = NetConstants::Make(NetConstants::MODULE_SYS, NetConstants::ACTION_SYNC);
    reply->sessionid = Md5Util::GetFromString(sign + key) + "," + NetConstants::DEVICE_ID.Get();
    ProtocolData frame;
    frame.seq = 1;
    frame.Add(reply);
    IoBuffer io = frame.Gen();
    SendOn(link, io);
}

void SocketCommunication::ErrorHandle(std::uint8_t model, std::int16_t action) {
    const bool disposed = mIsDispose.load();
    const bool serverDisconnected = serverDiscoNet.load();
    if (disposed || serverDisconnected) {
        _l::l("已释放或服务器主动断开,dispose:{0},serverDiscon:{1}", TrueFalse(disposed),
              TrueFalse(serverDisconnected));
        return;
    }
    auto receptor = _receptor.lock();
    if (!receptor) return;
    auto instruct = NetConstants::Make(model, action);
    instruct->message = NoticeMssage::Make(static_cast<int>(ErrorCode::NET_DISC), kNetFailText);
    receptor->ReceiveData(instruct);
}

}  // namespace host
