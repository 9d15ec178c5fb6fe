/*
 * Carries out one game request as a blocking HTTP POST and hands out the decoded answer. Send
 * fills an Exchange through the libcurl callbacks, checks size, transfer result and status, and
 * has ParseAnswer decode the body before the instructions go to the callback or the receptor.
 * Failures meet in ErrorHandle, which reports by the same two routes. Init must come before Send,
 * since it builds the address and stores the receptor.
 */
#include "host/net/HttpCommunication.h"

#include <curl/curl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/logging/_l.h"
#include "host/net/ErrorCode.h"
#include "host/net/NetConstants.h"
#include "host/net/NoticeMssage.h"
#include "host/net/NotifyCenter.h"
#include "host/net/ProtocolData.h"

namespace host {
namespace {

// Lives on the stack of Send; the callbacks may use it because curl_easy_perform returns only
// after the last of them. The aborted pointer must be set before the transfer starts, as Progress
// reads through it unchecked.
struct Exchange {
    std::vector<std::uint8_t> body;
    const std::atomic<bool>* aborted = nullptr;
    bool tooLong = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // A body of exactly 16777216 bytes still passes; one byte more is refused. The flag lets Send
    // tell this abort from other write errors.
    if (ex->body.size() + n > static_cast<size_t>(HttpCommunication::kMaxAnswerLength)) {
        ex->tooLong = true;
        return 0;  // a short count aborts the transfer before the body is held in memory
    }
    ex->body.insert(ex->body.end(), data, data + n);
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->aborted->load() ? 1 : 0;  // non-zero aborts
}

void EnsureCurl() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

}  // namespace

HttpCommunication::Answer HttpCommunication::ParseAnswer(std::vector<std::uint8_t> body,
                                                         ProtocolData& frame) {
    // The body is one frame with its length prefix, which is skipped; a body too short for what
    // its header announces fails the parse like a cut-off read.
    if (body.size() < 4 || body.size() > static_cast<size_t>(kMaxAnswerLength))
        return Answer::Broken;
    IoBuffer io(-1);
    io.PutData(std::move(body), 4);
    if (frame.Parse(io)) return Answer::Frame;
    // A failed parse means a cut-off body if the buffer itself reports a failed read, and
    // otherwise a foreign tag, which Send ends without a notice.
    return io.Failed() ? Answer::Broken : Answer::WrongTag;
}

void HttpCommunication::Init(const ServerData& serverInfo, std::weak_ptr<IReceptor> receptor) {
    _serverInfo = serverInfo;
    _receptor = std::move(receptor);
    _url = _serverInfo.GenHttpUrl();
    _l::l("init net info:{0}", _url);
}

// No network contact happens here: each exchange stands alone, so success is reported at once, and
// the time-out applies to later exchanges.
void HttpCommunication::Connect(int connectTimeout) {
    _connectTimeout.store(connectTimeout);
    if (auto receptor = _receptor.lock()) {
        receptor->ReceiveData(NetConstants::Make(NetConstants::MODULE_SYS,
                                                 NetConstants::ACTION_HTTP_CONNECT_SUCCESS));
    }
}

bool HttpCommunication::Send(std::uint8_t model, std::int16_t action, const IoBuffer& data) {
    return Send(model, action, data, nullptr);
}

bool HttpCommunication::Send(std::uint8_t model, std::int16_t action, const IoBuffer& data,
                             ResponseCallback callback) {
    EnsureCurl();
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    // Resets the pointers so that it can run twice: a broken frame throws after the first cleanup
    // and reaches the one in the catch block.
    auto cleanup = [&] {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
        headers = nullptr;
        curl = nullptr;
    };
    try {
        curl = curl_easy_init();
        if (curl == nullptr) {
            _l::w("url connect fail.");
            cleanup();
            ErrorHandle(model, action, callback);
            return false;
        }
        Exchange ex;
        ex.aborted = &aborted_;
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        // An empty Expect header keeps libcurl from sending "Expect: 100-continue" and waiting for
        // the server's go-ahead before the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, _url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy these bytes, so data must stay unchanged until the transfer ends.
        // The explicit size matters because a binary frame may contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data.DataBuffer().data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.Length()));
        // Bounds the whole exchange, not just the connection phase; libcurl takes 0 as no limit.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(_connectTimeout.load()));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
        // libcurl calls Progress only with NOPROGRESS off; otherwise Dispose could not interrupt a
        // transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // the game endpoint is reached directly
        // A declared length above the cap is refused before the body is read.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(kMaxAnswerLength));

        const CURLcode rc = curl_easy_perform(curl);
        if (ex.tooLong || rc == CURLE_FILESIZE_EXCEEDED) {
            throw std::runtime_error("answer longer than " + std::to_string(kMaxAnswerLength) +
                                     " bytes");
        }
        if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        cleanup();
        if (status != 200) {
            _l::w("http status:{0}", status);
            ErrorHandle(model, action, callback);
            return false;
        }
        ProtocolData frame;
        switch (ParseAnswer(std::move(ex.body), frame)) {
            case Answer::Broken:
                throw std::runtime_error("response frame cut short");
            case Answer::WrongTag:
                return true;  // nothing to deliver
            case Answer::Frame:
                break;
        }
        auto receptor = _receptor.lock();
        for (auto& instruct : frame.data) {
            if (callback) {
                MessagePtr msg = instruct->getMessage();
                // Captured by value, as the callback may run after Send has returned and the frame
                // is gone.
                NotifyCenter::runUiThread([callback, msg] { callback(msg); });
            } else if (receptor) {
                receptor->ReceiveData(instruct);
            }
        }
        return true;
    } catch (const std::exception& e) {
        cleanup();
        _l::e(std::string("http exchange failed: ") + e.what());
        ErrorHandle(model, action, callback);
        return true;
    }
}

void HttpCommunication::ErrorHandle(std::uint8_t model, std::int16_t action,
                                    const ResponseCallback& callback) {
    auto notice = NoticeMssage::Make(static_cast<int>(ErrorCode::NET_DISC), kNetFailText);
    if (callback) {
        MessagePtr msg = notice;
        NotifyCenter::runUiThread([callback, msg] { callback(msg); });
        return;
    }
    if (auto receptor = _receptor.lock()) {
        // The notice takes the request's own model and action, so the receptor gets it as the
        // answer to that request.
        auto instruct = NetConstants::Make(model, action);
        instruct->message = notice;
        receptor->ReceiveData(instruct);
    }
}

}  // namespace host
