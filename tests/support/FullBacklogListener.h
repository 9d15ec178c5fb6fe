#pragma once
// A listening socket on 127.0.0.1 whose accept queue is full: a further connect to it hangs
// (the kernel drops its SYN) until the connector gives up. For tests of connect time-outs and
// of cancelling a pending connect.

#include <vector>

namespace testing_support {

class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace testing_support
