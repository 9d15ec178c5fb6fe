#pragma once
// LogExcerpt: the part of a body that a log line shows. Answers from servers can be far larger
// than a log should hold (a hostile server may send megabytes), so a line carries the first
// kLogExcerptBytes bytes and the body's full length instead of the whole text.

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::size_t kLogExcerptBytes = 300;

// `body` unchanged when it has at most `head` bytes; otherwise its first `head` bytes (never
// ending inside a UTF-8 sequence) followed by "...(N bytes)" with the whole length N.
std::string LogExcerpt(std::string_view body, std::size_t head = kLogExcerptBytes);

}  // namespace host
