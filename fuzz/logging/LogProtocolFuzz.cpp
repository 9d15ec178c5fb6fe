// A stream from a log monitor (or a host): the first byte sets the size of the pieces in which
// the rest arrives; every frame cut from it is decoded, and a decoded message must survive being
// framed and decoded again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/logging/LogProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    host::LogFrameCutter cutter(1024 * 1024);
    std::string body;
    for (std::size_t at = 1; at < size; at += piece) {
        cutter.Feed(data + at, std::min(piece, size - at));
        for (;;) {
            const auto status = cutter.Next(body);
            if (status != host::LogFrameCutter::Status::Frame) break;
            host::LogProtocalData message;
            if (host::DecodeLogMessage(body, message) != host::LogDecodeStatus::Ok) continue;
            std::string action;
            nlohmann::json decoded;
            host::DecodeLogMessage(body, action, decoded);
            const auto again = host::LogFrame::Frame(host::LogFrame::Message(
                action, nlohmann::ordered_json::parse(message.Data, nullptr, false)));
            host::LogFrameCutter check(0xffffffffu);
            check.Feed(again.data(), again.size());
            std::string copy;
            host::LogProtocalData reread;
            if (check.Next(copy) != host::LogFrameCutter::Status::Frame ||
                host::DecodeLogMessage(copy, reread) != host::LogDecodeStatus::Ok ||
                reread.Action != message.Action || reread.Data != message.Data) {
                std::abort();
            }
        }
    }
    return 0;
}
