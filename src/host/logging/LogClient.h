#pragma once
// LogClient: the TCP connection of the host to a log monitor (frames: see LogProtocol.h).
//
// Threads and locks:
//   - Connect() starts one I/O thread per attempt: it connects through TcpConnect (bounded by
//     kConnectTimeoutMs and cancelled by Dispose), then reads frames until the connection ends.
//     A second Connect() while an attempt is pending or connected does nothing.
//   - Send() is called from any thread (the sender's send thread, the flow thread, the main
//     thread). `writeMutex_` makes each framed message one whole write; the socket has a send
//     time-out of kSendTimeoutMs, and a write that fails or times out marks the client
//     disconnected and shuts the socket down, which also ends the I/O thread.
//   - Connected() is an atomic read, safe from any thread.
//   - Connect() and Dispose() are called from one thread at a time (the main thread): they
//     join the I/O thread of the previous attempt before starting a new one or returning.
// Lines are logged only outside the locks: every log line comes back through LogSender::Msg.
//
// The I/O thread ends when the monitor closes the connection, when a read fails (other than
// an interrupted call), on a length prefix of 4 or less or above kMaxFrameLength, or on a
// message that is JSON without "Action"; a message that is not JSON is skipped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/logging/LogProtocol.h"

namespace host {

class LogClient {
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kSendTimeoutMs = 3000;
    static constexpr std::uint32_t kMaxFrameLength = 16u * 1024 * 1024;

    // `receiver` gets every decoded message on the I/O thread (LogSender::Receive).
    explicit LogClient(std::function<void(const LogProtocalData&)> receiver);
    ~LogClient();
    LogClient(const LogClient&) = delete;
    LogClient& operator=(const LogClient&) = delete;

    void Init(std::string ip, int port);
    // Connects in the background; nothing happens while connected or connecting, or after
    // Dispose.
    void Connect();
    bool Connected() const { return connected_.load(); }
    // Writes one framed message: `datas` starts with four placeholder bytes, which become the
    // length. False when the client is stopped or not connected, or the write failed.
    bool Send(std::vector<std::uint8_t>& datas);
    // Stops the client: wakes a pending connect, ends the I/O thread, joins it, closes the
    // socket (logging "socket close." when it was connected). Idempotent.
    void Dispose();

    const std::string& ip() const { return ip_; }
    int port() const { return port_; }

private:
    void Run();
    void ReadLoop(int fd);
    // Shuts the socket down (waking reads and writes); the fd stays open until Reap().
    void ShutdownLocked();
    // Joins the previous I/O thread and closes its socket. Returns whether a socket was open.
    bool Reap();

    std::function<void(const LogProtocalData&)> receiver_;
    std::string ip_;
    int port_ = 0;

    std::atomic<bool> mIsThreadRunning{true};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> pending_{false};
    std::thread ioThread_;

    std::mutex writeMutex_;  // the socket: writes, shutdown, close
    int mSocket = -1;
};

}  // namespace host
