#pragma once
// TcpConnect: the one bounded, cancellable TCP connect of the host.
//
// Connect() opens a non-blocking stream socket, starts the connect and waits for it with poll()
// in short slices, so that it ends when the connection is made, refused or failed, when
// `timeoutMs` has passed, or soon after `*cancel` turns true. Interrupted calls (EINTR) are
// retried with the time that is left. On every failure the socket is closed before returning.
// A connected socket is returned in blocking mode, with SIGPIPE suppressed where the platform
// allows it per socket (elsewhere write with MSG_NOSIGNAL).
//
// Stateless; safe to call from any thread.

#include <atomic>
#include <string>

namespace host {

struct TcpConnectResult {
    int fd = -1;  // the connected socket (the caller owns it), or -1
    bool timedOut = false;
    bool cancelled = false;
    std::string error;  // why it failed ("" on success)
    bool ok() const { return fd >= 0; }
};

class TcpConnect {
public:
    // Connects to the IPv4 address `ip` (dotted text) and `port` within `timeoutMs` (> 0).
    // `cancel` may be null; it is read about every 20 ms while waiting.
    static TcpConnectResult Connect(const std::string& ip, int port, int timeoutMs,
                                    const std::atomic<bool>* cancel = nullptr);

    // Sets the socket's send and receive time-outs in milliseconds (0 or less: none). False
    // when the socket refuses them.
    static bool SetTimeouts(int fd, int sendMs, int recvMs);
};

}  // namespace host
