#pragma once
// LogSender: streams the host's log lines and traffic figures to a log monitor and obeys the
// monitor's "Filter" and "DebugPath" commands (protocol: LogProtocol.h; connection:
// LogClient.h).
//
// The monitor's address is the preference "monitor", a JSON object {"ip": text, "port":
// number}; on the desktop an empty preference is filled with the desktop default (a hook: the
// settings value [monitor] desktop_default). Without a usable address the sender stays idle.
//
// Threads and locks:
//   - Msg() is called by the log facade on every thread that logs. It reads the client under
//     `clientMutex_`, tests the filter under `filterMutex_`, and appends the record with the
//     next id under `queueMutex_`, so ids are unique and increase in the order records are
//     sent. The locks are never nested and never held while logging (a log line re-enters Msg)
//     or writing to the socket, so a slow monitor never blocks a logging thread.
//   - The send thread waits on `queueWake_` (at most 5 ms), moves all waiting records into one
//     "Log" message and writes it. It ends when the running flag is cleared and is joined.
//   - flow() (the traffic thread) and logClientName() (main thread) write their message at
//     once; LogClient serialises whole frames.
//   - Receive() runs on the client's I/O thread: filters are replaced under `filterMutex_`;
//     a debug path is handed to the debug-path hook, which applies it on the main thread.
//   - Init(), Reconnect() and Dispose() run on the main thread; they join the threads they
//     stop. Logging threads reach the sender through LogSenderRegistry's shared pointer, so a
//     line logged during Dispose meets either the live sender or the dropping default.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/logging/LogClient.h"
#include "host/logging/LogProtocol.h"
#include "host/logging/LogSink.h"

namespace host {

class LogSender final : public ILogSender {
public:
    // What the sender needs of the layers above it, installed by the start-up code.
    struct Hooks {
        // Whether the host runs as the desktop editor. Default: false.
        std::function<bool()> isDesktop;
        // The monitor object text used on the desktop when the preference is empty.
        // Default: kDefaultMonitor.
        std::function<std::string()> desktopDefault;
        // Puts an existing folder (ending in "/") in front of the search paths and switches the
        // run mode to loose files, on the main thread. Default: nothing (logged).
        std::function<void(const std::string&)> debugPath;
    };
    // Members left empty take their defaults. The hooks outlive the instance.
    static void SetHooks(Hooks hooks);

    static constexpr const char* kMonitorPref = "monitor";
    static constexpr const char* kDefaultMonitor = R"({"ip":"127.0.0.1","port":7001})";

    // The single instance, created on first use and installed as the log facade's sender.
    static LogSender& Instance();
    // The instance if one exists (for threads that must not create one), else null.
    static std::shared_ptr<LogSender> Current();
    // Stops everything, restores the dropping sender and drops the instance.
    static void Dispose();

    // (Re)connects to the configured monitor; nothing while connected.
    void Init();
    // The client's Connect() when a client exists, otherwise Init().
    void Reconnect();

    // Offers a log line: false when no monitor is connected, true otherwise (also when the
    // line was filtered out).
    bool Msg(std::string_view level, std::string_view tag, std::string_view msg) override;
    // Sends a "Flow" message at once when connected.
    void flow(std::int32_t up, std::int32_t down);
    // Sends a "LogClientName" message at once when connected.
    void logClientName(const std::string& name);
    // Handles a message from the monitor.
    void Receive(const LogProtocalData& instructData);
    // Frames the message and hands it to the client. False without a client or when the
    // write failed.
    bool SendDataTransit(std::string_view action, const nlohmann::ordered_json& data);

    // What the filter holds now.
    std::vector<std::string> FilterKeys() const;
    bool Connected() const;

    LogSender();
    ~LogSender() override;

private:
    // Members added here end in '_'; the others keep the system's own names.
    void Stop();
    void SendLoop();
    std::shared_ptr<LogClient> Client() const;

    mutable std::mutex clientMutex_;  // logClient and the send thread's handle
    std::shared_ptr<LogClient> logClient;
    std::thread mSendThread;
    bool mIsThreadRunning = false;  // under queueMutex_

    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<LogData> mSendData;  // a deque: appending never moves the waiting records
    std::int32_t index = 1;

    mutable std::mutex filterMutex_;
    std::vector<std::string> filterMsgs;
};

}  // namespace host
