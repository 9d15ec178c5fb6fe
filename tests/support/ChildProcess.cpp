/*
 * Starts a program with its standard output and error going to a file, and watches it through that
 * file and its process id. The output methods read the file again on each poll, so they see what
 * the child has written so far. Wait and Stop reap the child and keep its exit code in status_,
 * after which the process id is not used again. A failed start leaves a child that counts as not
 * running, and the destructor stops one that still is.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testing_support {

namespace {

// Our environment with `extra` ("NAME=value") added; an extra entry replaces ours of that name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string current = *entry;
        // With "A=1" and "B=2" of ours and an extra "A=3" the result is "B=2", "A=3".
        const std::string name = current.substr(0, current.find('='));
        bool replaced = false;
        for (const auto& added : extra)
            replaced = replaced || added.substr(0, added.find('=')) == name;
        if (!replaced) merged.push_back(current);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string outputFile)
    : ChildProcess(argv, std::move(outputFile), Options{}) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string outputFile,
                           const Options& options)
    : outputFile_(std::move(outputFile)) {
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Comes after the open, because it copies the descriptor the open has just put at 1. Both
    // streams then share one file position and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Follows the open, so a relative output file is found from our directory, but a relative
    // program path from the child's.
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    std::vector<std::string> environment = MergedEnvironment(options.env);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] has to be a path. pid_ is set on success alone.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    Stop();
}

std::string ChildProcess::Output() const {
    std::ifstream in(outputFile_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> ChildProcess::FirstLine(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = Output();
        if (auto at = text.find('\n'); at != std::string::npos) return text.substr(0, at);
        if (pid_ <= 0 || status_) return std::nullopt;
        // Ended (a zombie waiting to be reaped)? WNOWAIT leaves it for Wait/Stop.
        siginfo_t info{};
        // info starts zeroed, so an si_pid of 0 means that the child is still running.
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0) {
            // Read again, since the child may have written its line between the read above and its
            // end.
            const std::string last = Output();
            if (auto at = last.find('\n'); at != std::string::npos) return last.substr(0, at);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

int ChildProcess::WaitForListeningPort(std::chrono::milliseconds timeout) const {
    auto line = FirstLine(timeout);
    const std::string prefix = "listening on 127.0.0.1:";
    // 0 means no port: no line in time, another first line, or a rest that is not a number.
    if (!line || line->rfind(prefix, 0) != 0) return 0;
    try {
        return std::stoi(line->substr(prefix.size()));
    } catch (const std::exception&) {
        return 0;
    }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Looks at least once, even with a timeout of 0.
    do {
        if (Output().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by a signal has no exit code and gives -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

int ChildProcess::Stop() {
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    // The child gets two seconds to end by itself. SIGKILL cannot be caught, so the wait after it
    // may block.
    kill(pid_, SIGTERM);
    if (auto status = Wait(std::chrono::seconds(2))) return *status;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *status_;
}

}  // namespace testing_support
