#pragma once
// The log monitor protocol, shared by the host's client (LogClient, LogSender) and the
// developers' monitor (hostdev monitor).
//
// A message is a JSON object {"Action": text, "Data": value}, members in that order. On the
// wire, in both directions, each message is one frame:
//
//   0               4                                   length
//   +---------------+-----------------------------------+
//   | length u32 LE | JSON text, UTF-8 (length - 4 B)   |
//   +---------------+-----------------------------------+
//
// `length` counts the four length bytes themselves and is measured in bytes, not characters.
//
//   Action           direction        Data
//   "Log"            host -> monitor  [{"id","level","time","tag","msg"}, ...]
//   "Flow"           host -> monitor  {"up","down"}
//   "LogClientName"  host -> monitor  {"name"}
//   "Filter"         monitor -> host  {"keys"}  (filter keys, one per line)
//   "DebugPath"      monitor -> host  {"debugPath"}
//
// Stateless helpers and plain records; LogFrameCutter is NOT thread safe (one per stream).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

// One monitor message: the action and, on receipt, the JSON text of "Data".
struct LogProtocalData {
    std::string Action;
    std::string Data;
};

// One log record.
struct LogData {
    std::int32_t id = 0;
    std::string level;
    std::string time;  // local time "HH:mm:ss.fff"
    std::string tag;
    std::string msg;
};

struct FlowData {
    std::int32_t up = 0;
    std::int32_t down = 0;
};

struct LogClientNameData {
    std::string name;
};

struct KeyFilter {
    std::string keys;
};

struct DebugPathData {
    std::string debugPath;
};

void to_json(nlohmann::ordered_json& j, const LogData& data);
void to_json(nlohmann::ordered_json& j, const FlowData& data);
void to_json(nlohmann::ordered_json& j, const LogClientNameData& data);
void to_json(nlohmann::ordered_json& j, const KeyFilter& data);
void to_json(nlohmann::ordered_json& j, const DebugPathData& data);

class LogFrame {
public:
    static constexpr std::size_t kHeaderSize = 4;

    // The JSON text of {"Action": action, "Data": data}. Invalid UTF-8 in any text becomes
    // U+FFFD, so one bad line never loses the message.
    static std::string Message(std::string_view action, const nlohmann::ordered_json& data);
    // "0000" followed by the text's bytes, the first four then overwritten with the length.
    static std::vector<std::uint8_t> Frame(std::string_view json);
    // Overwrites the first four bytes of `datas` with its size, little-endian (the caller
    // reserved them). False when `datas` is shorter than four bytes or longer than 4 GiB.
    static bool WriteLength(std::vector<std::uint8_t>& datas);
};

// Cuts frames out of a byte stream that arrives in pieces of any size.
class LogFrameCutter {
public:
    enum class Status {
        NeedMore,   // no whole frame yet
        Frame,      // `body` holds the next frame's JSON bytes
        BadLength,  // a length of 4 or less, or above the cap: the stream cannot go on
    };

    // `maxLength` caps the total length (prefix included) that a frame may announce; nothing
    // above it is ever allocated.
    explicit LogFrameCutter(std::uint32_t maxLength) : maxLength_(maxLength) {}

    void Feed(const std::uint8_t* data, std::size_t size);
    // The next frame, if whole. After BadLength every call answers BadLength again.
    Status Next(std::string& body);
    // The length that the last BadLength refused.
    std::uint32_t badLength() const { return badLength_; }
    // Bytes received and not yet returned as frames.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::uint32_t maxLength_;
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
    std::uint32_t badLength_ = 0;
};

enum class LogDecodeStatus {
    Ok,
    NotJson,   // the text does not decode as JSON
    NoAction,  // JSON, but not an object with a text "Action"
};

// Decodes one frame body. On Ok, `out` holds the action and the JSON text of "Data" ("null"
// when absent).
LogDecodeStatus DecodeLogMessage(std::string_view body, LogProtocalData& out);
// The same, keeping "Data" decoded (null when absent) for a reader that inspects it.
LogDecodeStatus DecodeLogMessage(std::string_view body, std::string& action, nlohmann::json& data);

}  // namespace host
