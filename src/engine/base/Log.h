#pragma once
// The engine log: three severities, written to stderr and optionally to a file.
//
// Safe to call from any thread: each line is written whole under one lock. Tests capture the
// lines with a LogCapture, which records them in memory while it lives.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogSeverity { Info, Warning, Error };

struct LogLine {
    LogSeverity severity;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text) { Write(LogSeverity::Info, text); }
    static void Warning(std::string_view text) { Write(LogSeverity::Warning, text); }
    static void Error(std::string_view text) { Write(LogSeverity::Error, text); }
    static void Write(LogSeverity severity, std::string_view text);

    // Console output on stderr (on by default). Lines still reach the file and captures when off.
    static void SetConsole(bool enabled);
    // Also append every line to `path`; an empty path stops writing to a file. Returns false
    // when the file cannot be opened.
    static bool SetFile(const std::string& path);
};

// Records every engine log line written while it lives. Only one capture is active at a time;
// a new capture replaces the previous one until it is destroyed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some line of the given severity contains `fragment`.
    bool Contains(std::string_view fragment) const;
    bool Contains(LogSeverity severity, std::string_view fragment) const;
    void Clear();
};

}  // namespace engine
