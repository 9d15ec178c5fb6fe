#pragma once
// `_l`: the static log facade of the host, also exposed to the scripts.
//
// Every line goes to the log monitor sender and then to the engine log at the matching
// severity, but only while `isPrint` is true; otherwise a log call does nothing at all.
// With arguments, `content` is a composite format ("{0}", "{1}", ...) filled through fmt;
// without arguments it is used unchanged, so braces need no escaping. A format that does not
// match its arguments logs the unformatted text with the formatting error appended.
//
// No log call throws: failures of the sender are swallowed.
// Safe to call from any thread. The two timing tables share one lock.

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace host {

class _l {
public:
    static inline std::atomic<bool> isPrint{false};
    static inline std::atomic<bool> isDebug{false};  // for the scripts; the host never reads it

    template <typename... Args>
    static void l(std::string_view content, Args&&... args) {
        Emit("Info", "system", content, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void ltag(std::string_view tag, std::string_view content, Args&&... args) {
        Emit("Info", tag, content, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void w(std::string_view content, Args&&... args) {
        Emit("Warning", "system", content, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void e(std::string_view content, Args&&... args) {
        Emit("Error", "system", content, std::forward<Args>(args)...);
    }
    // Logs the exception as "{0}\r\n{1}": its message, then what stands for its stack trace.
    static void e(const std::exception& ex);

    // Logs "len:" + len + ",[" + each of the first `len` bytes in decimal followed by "," + "]".
    // The caller guarantees `len` readable bytes; a null `data` or a negative `len` lists none.
    static void printBytes(const std::uint8_t* data, int len);

    // Stopwatch marks: log "[key] current time HH:mm:ss.fff,use:S.SSS s--[msg]" and return the
    // milliseconds since the key's previous mark (the first mark of a key measures from local
    // midnight). An empty key is "sys". The mark is kept also while isPrint is false.
    static std::int64_t time();
    static std::int64_t time(const std::string& key);
    static std::int64_t time(const std::string& key, const std::string& msg);

    // Action timing: store a mark, and read the milliseconds since it (0 when never put).
    static void putAction(const std::string& actionName);
    static std::int64_t getAction(const std::string& actionName);

    // Hands one finished line to the sender and the engine log (after the isPrint test).
    static void Write(std::string_view level, std::string_view tag, std::string_view text);

private:
    template <typename... Args>
    static void Emit(std::string_view level, std::string_view tag, std::string_view content,
                     Args&&... args) {
        if (!isPrint.load(std::memory_order_relaxed)) return;
        if constexpr (sizeof...(Args) == 0) {
            Write(level, tag, content);
        } else {
            std::string text;
            try {
                text = fmt::vformat(content, fmt::make_format_args(args...));
            } catch (const std::exception& ex) {
                // A format that does not match its arguments is the caller's error; the line
                // is still logged (unformatted) so that nothing is lost and nothing throws.
                text = FormatFailure(content, ex);
            }
            Write(level, tag, text);
        }
    }
    static std::string FormatFailure(std::string_view content, const std::exception& ex);
};

}  // namespace host
