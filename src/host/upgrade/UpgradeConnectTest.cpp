// UpgradeMgr::TestConnect: the gateway's connection test, a TCP connect bounded in time.
//
// The connect runs non-blocking and the calling thread waits in poll() for at most the bound;
// the socket is closed on every path. Nothing here touches shared state.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "host/logging/_l.h"
#include "host/upgrade/UpgradeMgr.h"

namespace host {

namespace {

class SocketCloser {
public:
    explicit SocketCloser(int fd) : fd_(fd) {}
    ~SocketCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;

private:
    int fd_;
};

void SetTimeouts(int fd, int millis) {
    timeval tv{};
    tv.tv_sec = millis / 1000;
    tv.tv_usec = (millis % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

int UpgradeMgr::TestConnect(const std::string& ip, int port, int timeoutMillis) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
        _l::e("NetTest: not a numeric IPv4 address and port: {0}:{1}", ip, port);
        return 0;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        _l::e("NetTest: socket: {0}", std::strerror(errno));
        return 0;
    }
    SocketCloser closer(fd);
    SetTimeouts(fd, kNetTestSocketMillis);
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        _l::e("NetTest: fcntl: {0}", std::strerror(errno));
        return 0;
    }

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 1;
    if (errno != EINPROGRESS) {
        _l::e("NetTest: connect: {0}", std::strerror(errno));
        return 0;
    }

    // Wait for the attempt, restarting after signals with the time that is left.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return 0;
        pollfd pfd{fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready == 0) return 0;  // not completed in time
        if (ready < 0) {
            if (errno == EINTR) continue;
            _l::e("NetTest: poll: {0}", std::strerror(errno));
            return 0;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
        if (error != 0) {
            _l::e("NetTest: connect: {0}", std::strerror(error));
            return 0;
        }
        return 1;
    }
}

}  // namespace host
