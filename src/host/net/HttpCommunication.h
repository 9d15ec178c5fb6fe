#pragma once
// HttpCommunication: game protocol frames over HTTP, for script messages that expect a response.
//
// One exchange is one blocking POST on the calling thread (the send process thread): the body is
// the complete frame (length prefix included), the answer one complete frame whose instructions'
// messages go, in frame order, to the callback on the main thread (posted through
// NotifyCenter::runUiThread), or to the receptor without a callback. Every failed exchange ends
// in exactly one notice of code 3 "网络连接失败或连接超时，请重试。"; a response frame with a
// wrong tag ends it without any call. The request is not retried. An answer body longer than the
// socket's frame cap (16 MiB) aborts the transfer and fails the exchange.
//
// Threads: Send runs on the send process thread; Dispose (main thread) sets an atomic flag that
// aborts a running exchange at once (libcurl's progress callback), so disposal never waits for
// the request time-out. No thread of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/net/ICommunication.h"
#include "host/net/ServerData.h"

namespace host {

class ProtocolData;

class HttpCommunication : public ICommunication {
public:
    // The largest answer body read: the socket transport's frame cap. A longer body (declared or
    // as it arrives) aborts the transfer, and the exchange fails like any other.
    static constexpr std::int64_t kMaxAnswerLength = 16 * 1024 * 1024;

    // What an answer body (one frame with its 4-byte length prefix) holds.
    enum class Answer {
        Frame,     // decoded into the frame
        WrongTag,  // not a frame of this protocol: nothing to deliver
        Broken,    // shorter than what it announces, or longer than kMaxAnswerLength
    };
    // Decodes an answer body into `frame`. Safe from any thread; no side effects but logging.
    static Answer ParseAnswer(std::vector<std::uint8_t> body, ProtocolData& frame);

    HttpCommunication() = default;

    // Stores both, builds the address with ServerData::GenHttpUrl and logs "init net info:{0}".
    void Init(const ServerData& serverInfo, std::weak_ptr<IReceptor> receptor) override;
    // Stores the time-out and reports ACTION_HTTP_CONNECT_SUCCESS to the receptor.
    void Connect(int connectTimeout) override;
    void CannelConnect() override {}
    bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data) override;
    // One exchange; false after a handled failure, true otherwise.
    bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data,
              ResponseCallback callback) override;
    void Dispose() override { aborted_.store(true); }

    // Reports a failed exchange: the code 3 notice to the callback (main thread) or, without
    // one, an instruction of `model`/`action` carrying it to the receptor.
    void ErrorHandle(std::uint8_t model, std::int16_t action, const ResponseCallback& callback);

    const std::string& url() const { return _url; }
    // The request time-out in milliseconds (5000 unless Connect stored another).
    int connectTimeout() const { return _connectTimeout.load(); }

private:
    ServerData _serverInfo;
    std::string _url;
    std::weak_ptr<IReceptor> _receptor;
    std::atomic<int> _connectTimeout{5000};
    std::atomic<bool> aborted_{false};
};

}  // namespace host
