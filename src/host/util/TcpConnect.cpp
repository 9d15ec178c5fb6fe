/*
 * Opens an IPv4 TCP connection with a time limit and optional cancellation. The socket starts
 * non-blocking, so the wait happens in short poll slices where the cancel flag and the deadline
 * are checked. On success it is switched to blocking and handed to the caller, who then owns the
 * descriptor; every failure after its creation closes it first. SetTimeouts then limits single
 * sends and receives on such a blocking socket.
 */
#include "host/util/TcpConnect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace host {
namespace {

// Upper bound of one poll, and so roughly the longest delay before a cancel request is noticed.
constexpr int kSliceMs = 20;

// Takes over fd and closes it; -1 means no socket exists yet. Callers build the error text in the
// argument, so errno is read before close can change it.
TcpConnectResult Failure(int fd, std::string error) {
    if (fd >= 0) ::close(fd);
    TcpConnectResult result;
    result.error = std::move(error);
    return result;
}

std::string ErrnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

bool SetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    // Only the O_NONBLOCK bit changes; the other status flags are written back as read.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, wanted) == 0;
}

timeval ToTimeval(int ms) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us. Zero or a negative value leaves a zero timeval, which the
    // socket options take as no time limit.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return tv;
}

}  // namespace

TcpConnectResult TcpConnect::Connect(const std::string& ip, int port, int timeoutMs,
                                     const std::atomic<bool>* cancel) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (port <= 0 || port > 65535) return Failure(-1, "bad port " + std::to_string(port));
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1)
        return Failure(-1, "bad IPv4 address '" + ip + "'");

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Failure(-1, ErrnoText("socket", errno));

    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    // After an interrupted connect the attempt goes on in the background (EALREADY): wait.
    if (rc != 0 && errno != EINPROGRESS && errno != EALREADY)
        return Failure(fd, ErrnoText("connect", errno));

    // rc is 0 when the connection was made at once; the wait is then skipped, and neither cancel
    // nor timeoutMs is looked at.
    if (rc != 0) {
        // The steady clock keeps the limit unaffected by changes to the system time.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Cancel is tested before the deadline, so when both apply the result says cancelled.
            // A null pointer means the attempt can't be cancelled.
            if (cancel && cancel->load()) {
                TcpConnectResult result = Failure(fd, "cancelled");
                result.cancelled = true;
                return result;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            // A timeoutMs of 0 or less ends here on the first pass, before any poll.
            if (left <= 0) {
                TcpConnectResult result = Failure(fd, "timed out");
                result.timedOut = true;
                return result;
            }
            pollfd p{fd, POLLOUT, 0};
            // With 50 ms left this waits 20 ms, with 7 ms left only 7, so the last slice does not
            // overrun the deadline.
            const int n = ::poll(&p, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Failure(fd, ErrnoText("poll", errno));
            }
            if (n == 0) continue;
            int err = 0;
            socklen_t len = sizeof err;
            // poll also wakes for a refused or unreachable connection, so being ready is no proof
            // of success; SO_ERROR holds the outcome of the attempt.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err != 0) return Failure(fd, ErrnoText("connect", err));
            break;
        }
    }
    // Send and receive timeouts have an effect only on blocking calls, so the mode must be
    // restored before the socket is handed over.
    if (!SetBlocking(fd, true)) return Failure(fd, ErrnoText("fcntl", errno));
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
#ifdef SO_NOSIGPIPE
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    TcpConnectResult result;
    result.fd = fd;
    return result;
}

bool TcpConnect::SetTimeouts(int fd, int sendMs, int recvMs) {
    const timeval send = ToTimeval(sendMs);
    const timeval recv = ToTimeval(recvMs);
    // If the send limit can't be set, the receive limit is not attempted and stays as it was.
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &recv, sizeof recv) == 0;
}

}  // namespace host
