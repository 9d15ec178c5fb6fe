#pragma once
// A program started by a test (the local servers of tools/hostdev), with its output going to a
// file so that it never blocks on a full pipe. The destructor stops it (SIGTERM, then SIGKILL
// after two seconds) and reaps it.

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    struct Options {
        std::string workingDir;        // empty: the test's own
        std::vector<std::string> env;  // "NAME=value" entries added to (or replacing) ours
    };
    // Starts `argv[0]` with the arguments; standard output and error go to `outputFile`.
    ChildProcess(const std::vector<std::string>& argv, std::string outputFile);
    ChildProcess(const std::vector<std::string>& argv, std::string outputFile,
                 const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The whole output so far.
    std::string Output() const;
    // Waits until the output's first line is complete; nothing when the program ended or the
    // time ran out first.
    std::optional<std::string> FirstLine(std::chrono::milliseconds timeout) const;
    // The port of a first line "listening on 127.0.0.1:PORT"; 0 when there is none in time.
    int WaitForListeningPort(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the output contains `text`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    // Stops the program and returns its exit status (-1 when it did not exit normally).
    int Stop();
    // Waits for the program to end by itself; its exit status, or nothing on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::string outputFile_;
    std::optional<int> status_;
};

}  // namespace testing_support
