/*
 * Runs a small TCP server on one thread of its own. The constructor binds and listens before it
 * starts the thread, so a host can connect as soon as the object exists. The thread accepts, cuts
 * the received bytes into frames and stores their bodies, while the test's thread waits on the
 * condition variable and reads copies. The mutex covers the client socket and the frame list; the
 * flags and the connection count are atomics. The destructor calls Close, which joins the thread
 * before the members go away.
 */
#pragma once
// A log monitor for tests: listens on 127.0.0.1 (port 0, or a given port), accepts one host at
// a time, collects every frame it sends (checking each length prefix) and sends frames or raw
// bytes back. Optionally it never reads, to stand for a monitor that stalls.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/logging/LogProtocol.h"

namespace testing_support {

class MonitorPeer {
public:
    explicit MonitorPeer(int port = 0, bool reads = true) : reads_(reads) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets a given port be bound again while connections of an earlier peer on it are still in
        // TIME_WAIT.
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 makes the kernel choose a free port, which getsockname below reads back.
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listenFd_, 8);
        // Started last: Run needs the listening socket, and the members declared after thread_ are
        // initialised by now.
        thread_ = std::thread([this] { Run(); });
    }
    ~MonitorPeer() { Close(); }

    int port() const { return port_; }
    std::string address() const {
        return R"({"ip":"127.0.0.1","port":)" + std::to_string(port_) + "}";
    }

    // Closes the connection and the listener; the host sees the monitor go away.
    void Close() {
        stop_.store(true);
        {
            std::lock_guard lock(mutex_);
            if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
        }
        // Joined without the lock, because Run takes mutex_ on its way out and the two would wait
        // for each other. The listener is closed only afterwards, since Run polls it. A second
        // Close finds no thread to join and both descriptors at -1.
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mutex_);
        if (clientFd_ >= 0) ::close(clientFd_);
        clientFd_ = -1;
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
    }

    bool WaitConnected(int ms = 5000) {
        // True only while a connection is open; a host that came and left shows in connections()
        // alone.
        return WaitFor([this] { return clientFd_ >= 0; }, ms);
    }
    // Waits until `pred` (called under the lock) holds.
    bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
        // The condition is tested at once and again after each notify. `pred` must not call
        // Frames, Messages or SendRaw: they lock the same mutex, which is not recursive.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }

    void SendRaw(const std::string& bytes) {
        std::lock_guard lock(mutex_);
        // Without a client the bytes are dropped. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of a SIGPIPE that would end the test program.
        if (clientFd_ >= 0) ::send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void SendJson(const std::string& json) {
        const std::vector<std::uint8_t> frame = host::LogFrame::Frame(json);
        SendRaw(std::string(frame.begin(), frame.end()));
    }
    void SendCommand(const std::string& action, const nlohmann::ordered_json& data) {
        SendJson(host::LogFrame::Message(action, data));
    }

    // Every frame body received so far, and whether every length prefix was right.
    std::vector<std::string> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<nlohmann::json> Messages(const std::string& action) {
        std::vector<nlohmann::json> out;
        for (const std::string& body : Frames()) {
            // With exceptions off, a body that is not JSON becomes a discarded value, which is no
            // object and is skipped.
            nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
            if (message.is_object() && message.value("Action", "") == action)
                out.push_back(std::move(message));
        }
        return out;
    }
    bool badFrame() const { return badFrame_.load(); }
    int connections() const { return connections_.load(); }

private:
    void Run() {
        while (!stop_.load()) {
            pollfd p{listenFd_, POLLIN, 0};
            // The 20 ms limit lets the loop see stop_ when no host connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            {
                std::lock_guard lock(mutex_);
                clientFd_ = fd;
            }
            ++connections_;
            changed_.notify_all();
            // The connection stays open but unread, so the kernel's buffers fill up and the host's
            // sends stall. Close closes the socket later.
            if (!reads_) {
                while (!stop_.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return;
            }
            // Made anew for each connection, so half a frame from one host cannot mix with the
            // next one's bytes.
            host::LogFrameCutter cutter(256u * 1024 * 1024);
            std::vector<std::uint8_t> chunk(64 * 1024);
            for (;;) {
                const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
                if (n <= 0) break;
                cutter.Feed(chunk.data(), static_cast<std::size_t>(n));
                std::string body;
                host::LogFrameCutter::Status status;
                // One recv may bring several frames or only part of one, so this takes out
                // whatever is complete.
                while ((status = cutter.Next(body)) == host::LogFrameCutter::Status::Frame) {
                    std::lock_guard lock(mutex_);
                    frames_.push_back(body);
                }
                // Never cleared: one bad prefix marks the peer for the rest of its life.
                if (status == host::LogFrameCutter::Status::BadLength) badFrame_.store(true);
                changed_.notify_all();
            }
            {
                // Closed and set to -1 under one lock, so SendRaw cannot write to a descriptor
                // number that is already free.
                std::lock_guard lock(mutex_);
                ::close(clientFd_);
                clientFd_ = -1;
            }
            changed_.notify_all();
        }
    }

    bool reads_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> badFrame_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int clientFd_ = -1;
    std::vector<std::string> frames_;
};

}  // namespace testing_support
