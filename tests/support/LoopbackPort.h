#pragma once
// A TCP port on 127.0.0.1 for tests: one that accepts connections (the kernel completes them
// into the listen backlog, so nothing has to answer), or one that was free a moment ago and
// refuses them.

namespace testing_support {

class LoopbackPort {
public:
    explicit LoopbackPort(bool listening);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace testing_support
