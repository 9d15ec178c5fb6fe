/*
 * Sends each line to up to three places: stderr, an open file and an in-memory capture. Log and
 * LogCapture hold no data of their own; both work on one process-wide state, and each public call
 * takes its mutex. A LogCapture switches recording on when constructed, and off again when
 * destroyed.
 */
#include "engine/base/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    bool console = true;
    std::FILE* file = nullptr;
    bool capturing = false;
    std::vector<LogLine> captured;
};

// Built on first use, so code that logs during static initialisation finds it ready; the language
// makes that first call thread-safe.
LogState& State() {
    static LogState state;
    return state;
}

const char* Prefix(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::Warning:
            return "[warning] ";
        case LogSeverity::Error:
            return "[error] ";
        case LogSeverity::Info:
            break;
    }
    return "";
}

}  // namespace

void Log::Write(LogSeverity severity, std::string_view text) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.console) {
        // A string_view need not end in a null character, so its length is passed as the
        // precision.
        std::fprintf(stderr, "%s%.*s\n", Prefix(severity), static_cast<int>(text.size()),
                     text.data());
    }
    if (state.file) {
        std::fprintf(state.file, "%s%.*s\n", Prefix(severity), static_cast<int>(text.size()),
                     text.data());
        // Flushing each line keeps it on record even if the process crashes right after.
        std::fflush(state.file);
    }
    if (state.capturing) state.captured.push_back({severity, std::string(text)});
}

void Log::SetConsole(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().console = enabled;
}

bool Log::SetFile(const std::string& path) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // The old file is closed before the new one is opened, so a failed open leaves no log file at
    // all rather than the previous one.
    if (state.file) std::fclose(state.file);
    state.file = nullptr;
    if (path.empty()) return true;
    state.file = std::fopen(path.c_str(), "a");
    return state.file != nullptr;
}

LogCapture::LogCapture() {
    std::lock_guard lock(State().mutex);
    State().capturing = true;
    State().captured.clear();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(State().mutex);
    State().capturing = false;
    State().captured.clear();
}

std::vector<LogLine> LogCapture::Lines() const {
    // The lines are copied while the lock is held, so the caller can walk the result while other
    // threads go on logging.
    std::lock_guard lock(State().mutex);
    return State().captured;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    for (const LogLine& line : State().captured) {
        if (line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

bool LogCapture::Contains(LogSeverity severity, std::string_view fragment) const {
    std::lock_guard lock(State().mutex);
    for (const LogLine& line : State().captured) {
        if (line.severity == severity && line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    State().captured.clear();
}

}  // namespace engine
