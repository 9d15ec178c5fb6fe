#pragma once
// DevToolsPipe: a Chromium started by us and driven over its DevTools pipe
// (--remote-debugging-pipe): Chrome DevTools Protocol messages, JSON texts each ended by a NUL
// byte, go to the browser on its fd 3 and come back on its fd 4.
//
// Launch() starts the browser headless with a fresh temporary profile (--user-data-dir, removed
// by Close) and the flags that keep it off the network on its own (no background networking,
// component updates, sync or QUIC); --no-sandbox is passed only when running as root, where
// Chromium refuses to start without it, with a warning in the engine log. The browser is the
// configured executable, else the first of "chromium", "chromium-browser", "google-chrome" on PATH.
//
// The browser gets the parent-death signal (SIGKILL), so a host that dies leaves no browser
// behind; the signal follows the thread that spawned it, so start the browser from the main
// thread. A message from the browser above kMaxMessageBytes ends the session (endReason()).
//
// Threads: one reader thread per browser parses what it sends; Call() and Send() may be used
// from any thread (each message is written whole under a lock); Call() waits for its own
// answer, Send() does not and its answer arrives among the events. Events are kept in arrival
// order until TakeEvents(). Close() (also the destructor) asks the browser to close, kills it
// when it does not within two seconds, reaps it and joins the reader. No operation throws.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class DevToolsPipe {
public:
    struct Options {
        std::string executable;              // "" finds the browser on PATH
        std::vector<std::string> extraArgs;  // more command-line flags
        bool headless = true;
        // Shown in an application window (no tabs or address bar) instead of a blank tab.
        std::string app;
    };

    // The browser that Launch would start for `configured` ("" when none is found).
    static std::string FindBrowser(const std::string& configured = {});

    DevToolsPipe() = default;
    ~DevToolsPipe();
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    // The largest message accepted from the browser.
    static constexpr std::size_t kMaxMessageBytes = 64u << 20;

    // Starts the browser; false (with the reason) when it cannot be found or started, or does
    // not answer within `timeoutMs`.
    bool Launch(const Options& options, std::string* error, int timeoutMs = 20000);
    // Starts the browser without waiting for it: commands sent before it is ready wait in the
    // pipe, in order. False (with the reason) when it cannot be found or started.
    bool Start(const Options& options, std::string* error);
    bool running() const;
    // The process id of the browser (-1 when none was started).
    pid_t pid() const { return pid_; }
    // The temporary profile folder ("" when none).
    const std::string& profile() const { return profile_; }
    // Why the session ended on its own ("" while it runs or when it was closed by us).
    std::string endReason() const;

    // Sends one command (to the browser, or to an attached target's session) and waits for its
    // answer: the "result" object, or nullopt with the reason (an error answer, a time-out, the
    // browser gone).
    std::optional<nlohmann::json> Call(const std::string& method,
                                       const nlohmann::json& params = nlohmann::json::object(),
                                       const std::string& sessionId = {}, int timeoutMs = 10000,
                                       std::string* error = nullptr);
    // Sends one command without waiting: its answer (with "id" equal to the result) is
    // delivered among the events. 0 when it cannot be written.
    std::int64_t Send(const std::string& method,
                      const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& sessionId = {});
    // Events (and the answers of Send) received so far, oldest first; they are removed.
    std::vector<nlohmann::json> TakeEvents();

    // Conveniences for a page: opens `url` in a new target and attaches to it (the session id,
    // or "" on failure), and evaluates a JavaScript expression there (awaiting a promise), giving
    // its value.
    std::string OpenPage(const std::string& url, std::string* error = nullptr);
    std::optional<nlohmann::json> Evaluate(const std::string& sessionId,
                                           const std::string& expression,
                                           std::string* error = nullptr, int timeoutMs = 10000);

    void Close();

private:
    void ReadLoop();
    bool Write(const std::string& text);
    std::int64_t WriteCommand(const std::string& method, const nlohmann::json& params,
                              const std::string& sessionId, bool async, std::string* error);

    pid_t pid_ = -1;
    int fd_ = -1;  // our end of the pair that carries both directions
    std::string profile_;
    std::thread reader_;

    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::map<std::int64_t, nlohmann::json> answers_;
    std::vector<nlohmann::json> events_;
    std::set<std::int64_t> asyncIds_;  // commands of Send whose answers go to events_
    std::string endReason_;
    std::int64_t nextId_ = 1;
    bool closed_ = true;
};

}  // namespace engine
