/*
 * Turns monitor messages into length-prefixed frames and back. Outgoing, a record becomes JSON
 * through its to_json overload, LogFrame::Message wraps it and LogFrame::Frame puts the length in
 * front. Incoming, bytes go into LogFrameCutter::Feed, Next is called until it stops answering
 * Frame, and each body goes to DecodeLogMessage. The cutter keeps its read position and a lasting
 * broken flag between calls.
 */
#include "host/logging/LogProtocol.h"

#include <cstring>
#include <limits>

namespace host {

// nlohmann finds these overloads by argument-dependent lookup, so they must stay in the records'
// own namespace; ordered_json keeps the members in the order written.
void to_json(nlohmann::ordered_json& j, const LogData& data) {
    j = nlohmann::ordered_json{{"id", data.id},
                               {"level", data.level},
                               {"time", data.time},
                               {"tag", data.tag},
                               {"msg", data.msg}};
}

void to_json(nlohmann::ordered_json& j, const FlowData& data) {
    j = nlohmann::ordered_json{{"up", data.up}, {"down", data.down}};
}

void to_json(nlohmann::ordered_json& j, const LogClientNameData& data) {
    j = nlohmann::ordered_json{{"name", data.name}};
}

void to_json(nlohmann::ordered_json& j, const KeyFilter& data) {
    j = nlohmann::ordered_json{{"keys", data.keys}};
}

void to_json(nlohmann::ordered_json& j, const DebugPathData& data) {
    j = nlohmann::ordered_json{{"debugPath", data.debugPath}};
}

std::string LogFrame::Message(std::string_view action, const nlohmann::ordered_json& data) {
    nlohmann::ordered_json message = nlohmann::ordered_json::object();
    message["Action"] = std::string(action);
    message["Data"] = data;
    // Without `replace`, dump throws on invalid UTF-8.
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::uint8_t> LogFrame::Frame(std::string_view json) {
    std::vector<std::uint8_t> datas(kHeaderSize + json.size());
    std::memcpy(datas.data(), "0000", kHeaderSize);
    if (!json.empty()) std::memcpy(datas.data() + kHeaderSize, json.data(), json.size());
    WriteLength(datas);
    return datas;
}

bool LogFrame::WriteLength(std::vector<std::uint8_t>& datas) {
    if (datas.size() < kHeaderSize || datas.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    const auto length = static_cast<std::uint32_t>(datas.size());
    // Low byte first whatever the machine's byte order: 300 is 0x12C and gives 2C 01 00 00.
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        datas[i] = static_cast<std::uint8_t>((length >> (8 * i)) & 0xff);
    return true;
}

void LogFrameCutter::Feed(const std::uint8_t* data, std::size_t size) {
    if (broken_ || size == 0) return;
    // Drop what was already returned before growing, so the buffer holds at most one frame
    // plus one read.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 64 * 1024 && start_ * 2 > buffer_.size()) {
        // Moving the rest down waits until more than half is consumed, so fewer bytes move than
        // were read: with start_ at 70000 of 100000, 30000 move.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

LogFrameCutter::Status LogFrameCutter::Next(std::string& body) {
    if (broken_) return Status::BadLength;
    const std::size_t available = buffer_.size() - start_;
    if (available < LogFrame::kHeaderSize) return Status::NeedMore;
    const std::uint8_t* p = buffer_.data() + start_;
    // Each byte is widened before its shift, since p[3] << 24 as an int could reach the sign bit.
    const std::uint32_t length =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    // After a bad length the next frame boundary is unknown, so broken_ is never cleared. Refusing
    // 4 as well means that a returned body has at least one byte.
    if (length <= LogFrame::kHeaderSize || length > maxLength_) {
        broken_ = true;
        badLength_ = length;
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
        return Status::BadLength;
    }
    // start_ stays put, so the next call reads the same prefix again once more bytes are fed.
    if (available < length) return Status::NeedMore;
    body.assign(reinterpret_cast<const char*>(p + LogFrame::kHeaderSize),
                length - LogFrame::kHeaderSize);
    start_ += length;
    return Status::Frame;
}

LogDecodeStatus DecodeLogMessage(std::string_view body, std::string& action, nlohmann::json& data) {
    nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded()) return LogDecodeStatus::NotJson;
    if (!message.is_object()) return LogDecodeStatus::NoAction;
    const auto found = message.find("Action");
    if (found == message.end() || !found->is_string()) return LogDecodeStatus::NoAction;
    // Outputs are written only from here on, so a failed decode leaves both as they were.
    action = found->get<std::string>();
    const auto member = message.find("Data");
    data = member == message.end() ? nlohmann::json() : std::move(*member);
    return LogDecodeStatus::Ok;
}

LogDecodeStatus DecodeLogMessage(std::string_view body, LogProtocalData& out) {
    nlohmann::json data;
    const LogDecodeStatus status = DecodeLogMessage(body, out.Action, data);
    if (status == LogDecodeStatus::Ok)
        out.Data = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return status;
}

}  // namespace host
