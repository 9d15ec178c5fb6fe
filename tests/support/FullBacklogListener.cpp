#include "support/FullBacklogListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

FullBacklogListener::FullBacklogListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 0);
    // Never accepted: each completed connection stays in the queue until it is full. Later
    // connects stay pending; so do these once the queue is full, which is why they do not wait.
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd p{filler, POLLOUT, 0};
        ::poll(&p, 1, 100);
        fillers_.push_back(filler);
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (int filler : fillers_)
        ::close(filler);
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace testing_support
