#pragma once
// Where the log facade hands every printed line besides the engine console: the log monitor
// sender. The monitor client installs its sender at start; until then the default sender drops
// every line.
//
// Safe to call from any thread; an installed sender must be thread safe too.

#include <memory>
#include <string_view>

namespace host {

class ILogSender {
public:
    virtual ~ILogSender() = default;
    // One log line with its level ("Info", "Warning", "Error") and tag. Returns whether the line
    // was queued; the facade ignores the answer.
    virtual bool Msg(std::string_view level, std::string_view tag, std::string_view msg) = 0;
};

class LogSenderRegistry {
public:
    // Replaces the active sender; nullptr restores the default sender that drops every line.
    static void Install(std::shared_ptr<ILogSender> sender);
    static std::shared_ptr<ILogSender> Current();
};

}  // namespace host
