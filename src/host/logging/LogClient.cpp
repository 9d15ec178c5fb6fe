/*
 * Keeps one TCP connection to a log monitor, read by a background thread and written by whichever
 * thread calls Send. Connect starts Run, which connects, publishes the socket and stays in
 * ReadLoop, where bytes are cut into frames, decoded and handed to the receiver. Atomic flags
 * carry the connection state, and writeMutex_ guards the descriptor. Init must come before
 * Connect, since the I/O thread reads the address without a lock.
 */
#include "host/logging/LogClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/logging/_l.h"
#include "host/util/TcpConnect.h"

namespace host {

LogClient::LogClient(std::function<void(const LogProtocalData&)> receiver)
    : receiver_(std::move(receiver)) {}

LogClient::~LogClient() {
    Dispose();
}

void LogClient::Init(std::string ip, int port) {
    ip_ = std::move(ip);
    port_ = port;
}

void LogClient::Connect() {
    if (!mIsThreadRunning.load() || connected_.load() || pending_.load()) return;
    // An attempt that ended by itself leaves a joinable thread and perhaps an open socket;
    // assigning over a joinable std::thread would terminate the process.
    Reap();
    _l::l("开始连接:{0}:{1}", ip_, port_);
    in_addr parsed{};
    if (::inet_pton(AF_INET, ip_.c_str(), &parsed) != 1) {
        _l::w("日志监控连接失败：{0}:{1}", ip_, port_);
        return;
    }
    connected_.store(false);
    cancel_.store(false);
    // Set before the thread starts; set afterwards, it could overwrite the false of a Run that
    // failed quickly and block later Connect calls.
    pending_.store(true);
    ioThread_ = std::thread([this] { Run(); });
}

void LogClient::Run() {
    TcpConnectResult result = TcpConnect::Connect(ip_, port_, kConnectTimeoutMs, &cancel_);
    if (!result.ok()) {
        pending_.store(false);
        if (!result.cancelled) _l::w("日志监控连接失败：{0}:{1}", ip_, port_);
        return;
    }
    // Without a receive time-out: a quiet monitor is not an error. Writes are bounded.
    TcpConnect::SetTimeouts(result.fd, kSendTimeoutMs, 0);
    {
        // Dispose sets cancel_ before Reap takes this lock, so either Reap finds the socket here
        // or Run sees the cancellation; in both orders the read is woken.
        std::lock_guard lock(writeMutex_);
        mSocket = result.fd;
        if (cancel_.load()) ShutdownLocked();  // Dispose came first: end at once
    }
    // Raised before pending_ drops, so Connect does not see both flags false while this thread is
    // live.
    connected_.store(true);
    pending_.store(false);
    _l::w("日志监控连接成功:{0}:{1}", ip_, port_);
    _l::isPrint.store(true);
    ReadLoop(result.fd);
    connected_.store(false);
    _l::e("日志接收线程退出");
}

void LogClient::ReadLoop(int fd) {
    LogFrameCutter cutter(kMaxFrameLength);
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::string body;
    while (mIsThreadRunning.load()) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n == 0) return;  // the monitor closed the connection
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        cutter.Feed(chunk.data(), static_cast<std::size_t>(n));
        // One recv may bring part of a frame or several frames, so the cutter is drained before
        // reading again.
        for (;;) {
            const LogFrameCutter::Status status = cutter.Next(body);
            if (status == LogFrameCutter::Status::NeedMore) break;
            if (status == LogFrameCutter::Status::BadLength) {
                connected_.store(false);
                _l::e("接受信息位数不对");
                return;
            }
            LogProtocalData data;
            const LogDecodeStatus decoded = DecodeLogMessage(body, data);
            if (decoded == LogDecodeStatus::NotJson) {
                _l::e("log monitor message is not JSON ({0} bytes); skipped", body.size());
                continue;
            }
            if (decoded == LogDecodeStatus::NoAction) {
                connected_.store(false);
                _l::e("log monitor message without \"Action\"");
                return;
            }
            // An exception leaving the thread's function would terminate the process, so a failing
            // receiver costs one message, not the connection.
            try {
                if (receiver_) receiver_(data);
            } catch (const std::exception& ex) {
                _l::e(ex);
            } catch (...) {
                _l::e("log monitor message {0} failed", data.Action);
            }
        }
    }
}

bool LogClient::Send(std::vector<std::uint8_t>& datas) {
    if (!mIsThreadRunning.load() || !connected_.load()) return false;
    if (!LogFrame::WriteLength(datas)) return false;
    std::string error;
    {
        std::lock_guard lock(writeMutex_);
        // Checked again because the connection may have ended while this call waited for the
        // mutex.
        if (mSocket < 0 || !connected_.load()) return false;
        // The whole frame within kSendTimeoutMs: a monitor that stops reading ends the
        // connection instead of holding the sender (and the frames behind it) for ever.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
        std::size_t sent = 0;
        while (sent < datas.size()) {
            // MSG_DONTWAIT keeps one call from blocking past the deadline, and MSG_NOSIGNAL turns
            // a closed peer into an error instead of SIGPIPE. If 600 of 1000 bytes go out, the
            // next turn sends the other 400.
            const ssize_t n = ::send(mSocket, datas.data() + sent, datas.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                pollfd p{mSocket, POLLOUT, 0};
                // Waits only for what is left: after 1200 ms, at most 1800 ms more. A poll that
                // times out returns 0 and allows one last send attempt.
                if (left > 0 && (::poll(&p, 1, static_cast<int>(left)) >= 0 || errno == EINTR))
                    continue;
                error = "send timed out";
                break;
            }
            error = n < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        if (error.empty()) return true;
        // A part of a frame may have gone out: the stream cannot go on.
        connected_.store(false);
        ShutdownLocked();
    }
    _l::e("log monitor write failed: {0}", error);
    return false;
}

// The caller holds writeMutex_. Closing here instead could let the system reuse the descriptor
// number while ReadLoop still reads from it.
void LogClient::ShutdownLocked() {
    if (mSocket >= 0) ::shutdown(mSocket, SHUT_RDWR);
}

bool LogClient::Reap() {
    {
        std::lock_guard lock(writeMutex_);
        ShutdownLocked();
    }
    // Joined without the lock, because Run takes it to publish the socket.
    if (ioThread_.joinable()) ioThread_.join();
    std::lock_guard lock(writeMutex_);
    if (mSocket < 0) return false;
    ::close(mSocket);
    mSocket = -1;
    return true;
}

// Must not be called from the receiver: that runs on the I/O thread, which would then join itself.
void LogClient::Dispose() {
    const bool wasRunning = mIsThreadRunning.exchange(false);
    cancel_.store(true);
    const bool wasConnected = connected_.exchange(false);
    const bool hadSocket = Reap();
    pending_.store(false);
    if (wasRunning && wasConnected && hadSocket) _l::l("socket close.");
}

}  // namespace host
