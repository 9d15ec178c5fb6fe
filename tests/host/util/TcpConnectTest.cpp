// The bounded, cancellable connect: each way a connect ends, and that a failed one leaves no
// socket open.

#include "host/util/TcpConnect.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/FullBacklogListener.h"
#include "support/LoopbackPort.h"

namespace {

using Clock = std::chrono::steady_clock;
using host::TcpConnect;
using host::TcpConnectResult;

// The count includes the "." and ".." entries and the descriptor opened for the listing itself, so
// it is useful only for comparing two calls.
int OpenFds() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

long long MillisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TcpConnect, ConnectsToAListenerInBlockingModeWithTimeouts) {
    testing_support::LoopbackPort listener(true);
    const TcpConnectResult result = TcpConnect::Connect("127.0.0.1", listener.port(), 1000);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(TcpConnect::SetTimeouts(result.fd, 250, 0));
    timeval tv{};
    socklen_t len = sizeof tv;
    ::getsockopt(result.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len);
    EXPECT_NEAR(tv.tv_sec * 1000 + tv.tv_usec / 1000, 250, 10);  // kernel ticks
    // Blocking: a read with a receive time-out waits instead of failing with EAGAIN at once.
    EXPECT_TRUE(TcpConnect::SetTimeouts(result.fd, 0, 100));
    char byte;
    const auto start = Clock::now();
    // The listener never sends anything, so the read can end only through its time-out.
    EXPECT_LT(::recv(result.fd, &byte, 1, 0), 0);
    EXPECT_GE(MillisSince(start), 80);
    ::close(result.fd);
}

TEST(TcpConnect, FailuresCloseTheSocketAndSayWhy) {
    testing_support::LoopbackPort refusing(false);
    // With its backlog full, this listener leaves a new connect pending, which gives the time-out
    // and cancel rows something to wait for.
    testing_support::FullBacklogListener full;
    std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::string ip;
        int port;
        int timeoutMs;
        const std::atomic<bool>* cancel;
        bool timedOut, isCancelled;
        long long maxMillis;
    };
    // The flag of the last row is set before the call, so the connect must end long before its own
    // limit of 10 seconds.
    const Case cases[] = {
        {"refused", "127.0.0.1", refusing.port(), 2000, nullptr, false, false, 1000},
        {"bad address", "not-an-ip", 80, 2000, nullptr, false, false, 100},
        {"bad port", "127.0.0.1", 0, 2000, nullptr, false, false, 100},
        {"timed out", "127.0.0.1", full.port(), 200, nullptr, true, false, 1500},
        {"cancelled", "127.0.0.1", full.port(), 10000, &cancelled, false, true, 1000},
    };
    // Taken after both listeners exist, so their sockets are in both counts and only a socket left
    // by a failed connect can make a difference.
    const int before = OpenFds();
    for (const Case& c : cases) {
        const auto start = Clock::now();
        const TcpConnectResult result = TcpConnect::Connect(c.ip, c.port, c.timeoutMs, c.cancel);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        EXPECT_EQ(result.timedOut, c.timedOut) << c.name;
        EXPECT_EQ(result.cancelled, c.isCancelled) << c.name;
        EXPECT_LT(MillisSince(start), c.maxMillis) << c.name;
        if (c.timedOut) {
            // The lower bound shows that the connect really waited; 20 ms are allowed for coarse
            // timers.
            EXPECT_GE(MillisSince(start), c.timeoutMs - 20) << c.name;
        }
    }
    EXPECT_EQ(OpenFds(), before);
}

TEST(TcpConnect, CancelFromAnotherThreadEndsAPendingConnect) {
    testing_support::FullBacklogListener full;
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // The pause gives the connect time to be waiting already, so the flag has to be noticed
        // during the wait and not only at its start.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.store(true);
    });
    const auto start = Clock::now();
    const TcpConnectResult result = TcpConnect::Connect("127.0.0.1", full.port(), 10000, &cancel);
    canceller.join();
    EXPECT_TRUE(result.cancelled);
    // Far below the 10 second limit, so it was the flag that ended the wait.
    EXPECT_LT(MillisSince(start), 1000);
}

void Ignore(int) {}

TEST(TcpConnect, SignalsDuringTheWaitNeitherFailNorShortenIt) {
    struct sigaction action {};
    // A handler is needed even though it does nothing, because the default action of SIGUSR2 ends
    // the process.
    action.sa_handler = Ignore;  // no SA_RESTART: poll returns EINTR
    struct sigaction previous {};
    ::sigaction(SIGUSR2, &action, &previous);
    testing_support::FullBacklogListener full;
    // The signals must hit the thread that waits in Connect, so its id is taken here and not
    // inside the signaller.
    const pthread_t self = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done.load()) {
            ::pthread_kill(self, SIGUSR2);
            // A signal about every 5 ms interrupts the 300 ms wait dozens of times. Treating an
            // interruption as a failure would end it early, and starting the full wait again each
            // time would keep it from ending.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    const TcpConnectResult result = TcpConnect::Connect("127.0.0.1", full.port(), 300);
    done.store(true);
    // The signaller must have finished before the old handler is restored; a late signal would
    // otherwise meet the previous action.
    signaller.join();
    ::sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_TRUE(result.timedOut) << result.error;
    EXPECT_GE(MillisSince(start), 280);
}

}  // namespace
