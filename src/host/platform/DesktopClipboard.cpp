/*
 * Copies and pastes text by running the display's command-line clipboard tool, with a copy held in
 * this process to fall back on. Each call looks for a tool, starts it with one pipe, moves the
 * text through that pipe and collects the child's exit status. A transfer counts as successful
 * only if the whole text went through and the tool exited with 0. Copy stores the local text
 * before it tries the tool, so Paste has something to return when no tool works.
 */
#include "host/platform/DesktopClipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "host/logging/_l.h"

extern char** environ;

namespace host {
namespace {

// One budget for a whole operation: the transfer and the wait for the tool's exit share a single
// deadline.
constexpr int kToolWaitMs = 2000;

std::mutex g_localMutex;
std::string g_localText;  // guarded by g_localMutex

// The argument lists include argv[0]; the program to run is given separately by its path.
struct Tool {
    std::string path;
    std::vector<std::string> copyArgs;
    std::vector<std::string> pasteArgs;
    std::string pastePath;  // wl-paste is a program of its own
};

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Returns the first executable match in $PATH order, or an empty string. Empty entries are
// skipped: "/usr/bin::/bin" looks in /usr/bin and then in /bin.
std::string FindOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (dir.empty()) continue;
        const std::string candidate = std::string(dir) + "/" + std::string(program);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The clipboard tool for the current display, read anew each time so that a change of $PATH or
// of the display takes effect.
std::optional<Tool> FindTool() {
    if (EnvSet("WAYLAND_DISPLAY")) {
        std::string copy = FindOnPath("wl-copy");
        std::string paste = FindOnPath("wl-paste");
        // Both programs are needed. With one missing the search goes on to xclip and xsel, even if
        // only WAYLAND_DISPLAY is set.
        if (!copy.empty() && !paste.empty()) {
            return Tool{copy, {"wl-copy"}, {"wl-paste", "--no-newline"}, paste};
        }
    }
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) return std::nullopt;
    if (std::string xclip = FindOnPath("xclip"); !xclip.empty()) {
        return Tool{xclip,
                    {"xclip", "-selection", "clipboard", "-in"},
                    {"xclip", "-selection", "clipboard", "-out"},
                    xclip};
    }
    if (std::string xsel = FindOnPath("xsel"); !xsel.empty()) {
        return Tool{
            xsel, {"xsel", "--clipboard", "--input"}, {"xsel", "--clipboard", "--output"}, xsel};
    }
    return std::nullopt;
}

// A started child with a pipe to its stdin (copy) or from its stdout (paste).
struct Child {
    pid_t pid = -1;
    int fd = -1;
};

// Returns the child's pid and our end of the pipe, both of which the caller must release. The
// parent closes its copy of the child's end at once; while that stayed open, a paste would never
// read end of file.
std::optional<Child> Spawn(const std::string& path, const std::vector<std::string>& args,
                           bool writeToChild) {
    int fds[2];
    // Close-on-exec keeps these descriptors out of other children started at the same time; the
    // dup2 below gives this child its end without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const int childEnd = writeToChild ? fds[0] : fds[1];
    const int ourEnd = writeToChild ? fds[1] : fds[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's other standard streams go to /dev/null: xclip stays in the background to serve
    // the selection, and must not hold our pipe open.
    posix_spawn_file_actions_adddup2(&actions, childEnd,
                                     writeToChild ? STDIN_FILENO : STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, writeToChild ? STDOUT_FILENO : STDIN_FILENO,
                                     "/dev/null", writeToChild ? O_WRONLY : O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The pointers borrow the strings in `args`, which outlive the spawn call.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search $PATH, hence the full path, and it returns the error instead of
    // setting errno. The child inherits our environment and with it the display variables.
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (rc != 0) {
        ::close(ourEnd);
        return std::nullopt;
    }
    return Child{pid, ourEnd};
}

// Waits for the child to end within the deadline, killing it past that. True on exit status 0.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (true) {
        // Asked before the deadline is checked, so a child that has already ended gives its real
        // status even when no time is left.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        // After SIGKILL the blocking waitpid collects the child, so that no zombie remains.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::usleep(2000);
    }
}

int MillisLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Clamped to 0 because poll takes a negative time-out as "wait for ever".
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Blocks SIGPIPE on this thread while it lives, so that a tool that exits before reading all of
// the text gives EPIPE instead of ending the process; a SIGPIPE raised meanwhile is consumed.
class SigPipeBlock {
public:
    SigPipeBlock() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before this object existed is not ours to consume, so the
        // destructor then leaves it alone.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigPipeBlock() {
        if (!wasPending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeSet_, nullptr, &zero) > 0) {
            }
        }
        // Restored after the draining above: unblocking first would deliver the pending signal.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeSet_;
    sigset_t previous_;
    bool wasPending_ = false;
};

bool SystemCopy(const Tool& tool, const std::string& text) {
    SigPipeBlock noSigPipe;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolWaitMs);
    auto child = Spawn(tool.path, tool.copyArgs, true);
    if (!child) return false;
    bool written = true;
    std::size_t offset = 0;
    // Empty text skips the loop, so the tool reads end of file at once.
    while (offset < text.size()) {
        pollfd pfd{child->fd, POLLOUT, 0};
        if (::poll(&pfd, 1, MillisLeft(deadline)) <= 0) {
            written = false;
            break;
        }
        // The tool has closed its end of the pipe, so the rest of the text has no reader.
        if (pfd.revents & (POLLERR | POLLHUP)) {
            written = false;
            break;
        }
        const ssize_t n = ::write(child->fd, text.data() + offset, text.size() - offset);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            written = false;
            break;
        }
        offset += static_cast<std::size_t>(n);
    }
    ::close(child->fd);
    // Our end has to be closed before this wait: end of file tells the tool that the text is
    // complete, and without it the tool would go on reading until it was killed.
    const bool exited = Reap(child->pid, deadline);
    return written && exited;
}

std::optional<std::string> SystemPaste(const Tool& tool) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolWaitMs);
    auto child = Spawn(tool.pastePath, tool.pasteArgs, false);
    if (!child) return std::nullopt;
    std::string text;
    bool complete = false;
    char buffer[4096];
    while (true) {
        pollfd pfd{child->fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, MillisLeft(deadline));
        // The time-out is worked out anew on each turn, so interruptions do not extend the
        // deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // time-out
        // The poll flags need no check: after a hang-up, read still returns the remaining bytes
        // and then 0.
        const ssize_t n = ::read(child->fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // Only end of file means that the whole text arrived; a read error leaves it
            // incomplete.
            complete = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(child->fd);
    const bool exited = Reap(child->pid, deadline);
    // Partial text is dropped rather than returned, and the caller falls back to the local copy.
    if (!complete || !exited) return std::nullopt;
    return text;
}

}  // namespace

void DesktopClipboard::Copy(const std::string& text) {
    {
        // Held for the assignment only, so a slow tool does not block other threads that need the
        // local text.
        std::lock_guard lock(g_localMutex);
        g_localText = text;
    }
    if (auto tool = FindTool()) {
        if (!SystemCopy(*tool, text))
            _l::w("clipboard: the system clipboard did not take the text");
    }
}

std::string DesktopClipboard::Paste() {
    if (auto tool = FindTool()) {
        // An empty result from a tool that succeeded is returned as it is; only a failure leads to
        // the local text.
        if (auto text = SystemPaste(*tool)) return *text;
        _l::w("clipboard: the system clipboard could not be read");
    }
    std::lock_guard lock(g_localMutex);
    return g_localText;
}

bool DesktopClipboard::UsesSystemClipboard() {
    // Looks for a tool without running it, so true does not promise that a copy or paste will
    // succeed.
    return FindTool().has_value();
}

}  // namespace host
