/*
 * Forks a browser that holds one end of a socket pair, and matches the JSON answers coming back to
 * the commands sent. A command goes from Call or Send through WriteCommand, which gives it an id,
 * to Write; ReadLoop, on its own thread, files what arrives in answers_ for a waiting Call or in
 * events_ for TakeEvents. mutex_ guards closed_, the ids and both stores, while writeMutex_ keeps
 * messages whole and fd_ open during a send. Commands are refused until Start has succeeded; Close
 * ends the process, the reader, the descriptor and the profile folder, in that order.
 */
#include "engine/webview/DevToolsPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "engine/base/Log.h"

namespace engine {
namespace {

bool Executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

// A configured path that is not executable gives "" and does not fall back to PATH, so a wrong
// setting shows up as an error in Start. The outer loop runs over the names, so "chromium" in the
// last folder wins over "google-chrome" in the first.
std::string DevToolsPipe::FindBrowser(const std::string& configured) {
    if (!configured.empty()) return Executable(configured) ? configured : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        std::size_t start = 0;
        // The test is <= so that an empty last entry still takes one pass and leaves by the break
        // below. With "/a::/b" the passes see "/a", an empty entry that is skipped, and "/b".
        while (start <= folders.size()) {
            const std::size_t end = folders.find(':', start);
            const std::string folder =
                folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!folder.empty()) {
                const std::string candidate = folder + "/" + name;
                if (Executable(candidate)) return candidate;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return {};
}

// A std::thread destroyed while still joinable ends the program, so the reader has to be joined
// here at the latest. Close can be repeated: each of its steps first tests whether there is
// something left to release.
DevToolsPipe::~DevToolsPipe() {
    Close();
}

// Tells whether the session is open, not whether the process exists: ReadLoop sets closed_ at the
// end of the stream, while pid_ stays set until Close reaps the child.
bool DevToolsPipe::running() const {
    std::lock_guard lock(mutex_);
    return !closed_;
}

bool DevToolsPipe::Launch(const Options& options, std::string* error, int timeoutMs) {
    if (!Start(options, error)) return false;
    // Start returns before the browser has proved that it works; an answer to this harmless
    // command is the proof. On failure Call has already filled in the error, and Close removes the
    // process and its profile.
    if (!Call("Browser.getVersion", nlohmann::json::object(), {}, timeoutMs, error)) {
        Close();
        return false;
    }
    return true;
}

bool DevToolsPipe::Start(const Options& options, std::string* error) {
    if (running()) {
        SetError(error, "the browser is already running");
        return false;
    }
    const std::string browser = FindBrowser(options.executable);
    if (browser.empty()) {
        SetError(error, options.executable.empty()
                            ? "no chromium on PATH"
                            : "browser not executable: " + options.executable);
        return false;
    }
    std::string profileTemplate =
        (std::filesystem::temp_directory_path() / "gamehost-browser-XXXXXX").string();
    // mkdtemp overwrites the six X characters in the string's own buffer, so the string holds the
    // real folder name afterwards.
    if (!::mkdtemp(profileTemplate.data())) {
        SetError(error, std::string("cannot make a profile folder: ") + std::strerror(errno));
        return false;
    }
    // Kept from here on so that Close removes the folder even when a later step of Start fails.
    profile_ = profileTemplate;

    std::vector<std::string> args = {browser,
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + profile_,
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-extensions"};
    if (options.headless) args.push_back("--headless=new");
    // Chromium will not start as root without it; it also turns off the sandbox, so it is
    // never passed for an ordinary user.
    if (::geteuid() == 0) {
        Log::Warning("DevToolsPipe: running as root, the browser starts without its sandbox");
        args.push_back("--no-sandbox");
    }
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    // The page comes last, after the caller's extra flags.
    args.push_back(options.app.empty() ? std::string("about:blank") : "--app=" + options.app);

    int pair[2];
    // A stream socket keeps no message boundaries, hence the NUL after each message. Close-on-exec
    // keeps our end out of the browser and both ends out of other programs the host starts; a
    // stray copy of the browser's end would stop the reader from seeing the stream end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        SetError(error, std::string("socketpair: ") + std::strerror(errno));
        return false;
    }
    // Built before the fork because the child of a threaded process may not allocate memory until
    // it calls exec. The pointers lead into the strings of args, which must not change from here
    // on.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        SetError(error, std::string("fork: ") + std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        // The browser dies with the host; a host that died before this line is caught by the
        // parent check.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        // The browser reads commands on fd 3 and writes answers on fd 4: both are our pair's
        // other end, which carries both directions.
        ::dup2(pair[1], 3);
        ::dup2(pair[1], 4);
        // dup2 onto the same number keeps close-on-exec: clear it on both.
        ::fcntl(3, F_SETFD, 0);
        ::fcntl(4, F_SETFD, 0);
        // Opened after fds 3 and 4 are taken, so that it cannot land on either number. The process
        // group made below has the child's pid as its id, which lets Close signal the helper
        // processes too. If execv fails, Start still returns true, and the failure appears as the
        // end of the stream.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setpgid(0, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pair[1]);
    pid_ = pid;
    fd_ = pair[0];
    {
        // The state is reset before the reader starts; done later, it could wipe out an end that
        // the reader had already recorded. nextId_ is not reset, so ids go on rising.
        std::lock_guard lock(mutex_);
        closed_ = false;
        answers_.clear();
        events_.clear();
        asyncIds_.clear();
        endReason_.clear();
    }
    reader_ = std::thread([this] { ReadLoop(); });
    return true;
}

std::string DevToolsPipe::endReason() const {
    std::lock_guard lock(mutex_);
    return endReason_;
}

// Sends the text and its NUL under one lock, so that messages from two threads cannot mix. send
// may take only a part: after 60 of 100 bytes, the next round offers the other 40. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that would end the host.
bool DevToolsPipe::Write(const std::string& text) {
    std::lock_guard lock(writeMutex_);
    if (fd_ < 0) return false;
    std::string message = text;
    message.push_back('\0');
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void DevToolsPipe::ReadLoop() {
    std::string pending;
    std::size_t scanned = 0;  // bytes of `pending` known to hold no NUL
    std::string reason = "the browser closed the pipe";
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        std::size_t end;
        // The search skips bytes already known to hold no NUL, so a long message arriving in many
        // chunks is not searched from its start each time. With "ab" pending (scanned 2) and "c",
        // NUL, "{" arriving, the search starts at 2 and finds the NUL at 3; the message is "abc",
        // and "{" stays pending with scanned 1.
        while ((end = pending.find('\0', std::max(start, scanned))) != std::string::npos) {
            nlohmann::json message = nlohmann::json::parse(
                std::string_view(pending).substr(start, end - start), nullptr, false);
            start = end + 1;
            scanned = start;
            // Parsing is set not to throw: bad JSON gives a discarded value, which is no object
            // and is dropped here.
            if (!message.is_object()) continue;
            std::lock_guard lock(mutex_);
            if (message.contains("id") && message["id"].is_number_integer()) {
                const auto id = message["id"].get<std::int64_t>();
                // erase returns 1 just for an id that Send registered, so this both picks the
                // store and forgets the id.
                if (asyncIds_.erase(id) > 0) {
                    events_.push_back(std::move(message));
                } else {
                    answers_[id] = std::move(message);
                }
            } else {
                events_.push_back(std::move(message));
            }
        }
        pending.erase(0, start);
        scanned = pending.size();
        answered_.notify_all();
        // Complete messages are already cut out, so the limit applies to the unfinished remainder.
        if (pending.size() > kMaxMessageBytes) {
            reason = "a DevTools message above " + std::to_string(kMaxMessageBytes) + " bytes";
            break;
        }
    }
    std::lock_guard lock(mutex_);
    if (!closed_) endReason_ = reason;
    closed_ = true;
    // Wakes the waiting Calls, which would otherwise sit out their time-outs although no answer
    // can come any more.
    answered_.notify_all();
}

std::int64_t DevToolsPipe::WriteCommand(const std::string& method, const nlohmann::json& params,
                                        const std::string& sessionId, bool async,
                                        std::string* error) {
    std::int64_t id;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            SetError(error, "the browser is not running");
            return 0;
        }
        id = nextId_++;
        // Registered before the write, because the answer may reach the reader before Write
        // returns, and would then be filed for a Call that does not exist.
        if (async) asyncIds_.insert(id);
    }
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    // Invalid UTF-8 is replaced instead of making dump throw. JSON escapes control characters, so
    // the text cannot contain a NUL that would cut the message short.
    if (!Write(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
        SetError(error, "cannot write to the browser");
        std::lock_guard lock(mutex_);
        asyncIds_.erase(id);
        return 0;
    }
    return id;
}

std::int64_t DevToolsPipe::Send(const std::string& method, const nlohmann::json& params,
                                const std::string& sessionId) {
    return WriteCommand(method, params, sessionId, true, nullptr);
}

std::optional<nlohmann::json> DevToolsPipe::Call(const std::string& method,
                                                 const nlohmann::json& params,
                                                 const std::string& sessionId, int timeoutMs,
                                                 std::string* error) {
    const std::int64_t id = WriteCommand(method, params, sessionId, false, error);
    if (id == 0) return std::nullopt;
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first wait, so an answer that came in already is not
    // missed. An answer that is present is used even if the session has closed since.
    const bool done = answered_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return answers_.contains(id) || closed_; });
    const auto it = answers_.find(id);
    if (!done || it == answers_.end()) {
        SetError(error, closed_ ? method + ": the browser went away" : method + ": no answer");
        return std::nullopt;
    }
    nlohmann::json answer = std::move(it->second);
    answers_.erase(it);
    if (answer.contains("error")) {
        SetError(error, method + ": " + answer["error"].dump());
        return std::nullopt;
    }
    return answer.contains("result") ? answer["result"] : nlohmann::json::object();
}

std::vector<nlohmann::json> DevToolsPipe::TakeEvents() {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    out.swap(events_);
    return out;
}

// Takes two commands, each with its own limit of 10 seconds. With flatten, the session's messages
// travel over this same pipe, marked with a sessionId, so Call and Evaluate can address the page
// by the id returned here.
std::string DevToolsPipe::OpenPage(const std::string& url, std::string* error) {
    const auto target = Call("Target.createTarget", {{"url", url}}, {}, 10000, error);
    if (!target || !target->contains("targetId")) return {};
    const auto attached =
        Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {},
             10000, error);
    if (!attached || !attached->contains("sessionId")) return {};
    return (*attached)["sessionId"].get<std::string>();
}

std::optional<nlohmann::json> DevToolsPipe::Evaluate(const std::string& sessionId,
                                                     const std::string& expression,
                                                     std::string* error, int timeoutMs) {
    const auto result =
        Call("Runtime.evaluate",
             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
             sessionId, timeoutMs, error);
    if (!result) return std::nullopt;
    if (result->contains("exceptionDetails")) {
        SetError(error, "script failed: " + (*result)["exceptionDetails"].dump());
        return std::nullopt;
    }
    const nlohmann::json& value = (*result)["result"];
    // For "1+1" the inner result holds the value 2, which is returned. An expression giving
    // undefined has no "value" and returns JSON null, which differs from nullopt, the sign of a
    // failure.
    return value.contains("value") ? value["value"] : nlohmann::json();
}

void DevToolsPipe::Close() {
    if (pid_ > 0) {
        if (running()) Call("Browser.close", nlohmann::json::object(), {}, 2000);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        pid_t done = 0;
        // waitpid gives 0 while the child still runs, so the loop looks every 20 ms for up to 2
        // seconds. This comes on top of the up to 2000 ms that the Call above may wait.
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (done == 0) {
            ::kill(-pid_, SIGKILL);  // the browser and its helper processes
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // Shutdown makes the reader's blocked recv return, so the join can finish, and fails a send
    // that is blocked while holding writeMutex_. The descriptor is closed only after the join,
    // since the reader uses fd_ without a lock and its number could be reused.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    {
        std::lock_guard lock(writeMutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Cleared after the join, because the reader records a reason for an end that Close itself
        // brought about.
        endReason_.clear();
        asyncIds_.clear();
    }
    if (!profile_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(profile_, ec);
        profile_.clear();
    }
}

}  // namespace engine
