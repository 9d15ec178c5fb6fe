#pragma once
// The engine's web request on libcurl: GET into memory or into a file, POST with a body and a
// content type, file:// URLs, a time-out, download progress and abort.
//
// Use: create with Get or Post, set options, SendWebRequest(), then poll isDone() once per
// frame on the main thread and read the results once it is true.
//
// URLs: http, https and file. A URL that starts with "/" is a local path (as file://). A
// redirect is followed (at most 10) but only to http or https, never to a local file.
// A file:// URL that was read answers responseCode 200 as a web server would; a missing file
// is a connection error.
//
// Into a file: the body streams to "<path>.download" in the same folder (created when missing)
// while it arrives, and that file replaces `path` only when the whole transfer succeeded (a
// final HTTP status of 200-299), after its data is on the disk (fdatasync; its write-back is
// started while the body arrives). A failed, timed-out or aborted transfer removes the partial
// file and leaves an existing file at `path` untouched; a write that fails (a full disk) fails
// the transfer with "Cannot write file <path>".
//
// Bounded bodies: SetMaxBodyBytes(N) caps the body of the response (in memory or in a file).
// A response that announces a Content-Length above N is refused as soon as its headers arrive,
// and one that sends more than N bytes without announcing them is cut off at the byte that
// crosses the cap; either way the transfer ends with DataProcessingError and the error
// "Response body exceeds N bytes", and nothing of the body is kept.
//
// Errors: error() is "" on success; otherwise "Request timeout", "Request aborted",
// "Cannot connect to destination host", "Cannot resolve destination host", "HTTP/1.1 404 Not
// Found" (ProtocolError with the status line for any final status outside 200-299, a 3xx that
// was not followed included), or libcurl's own description.
//
// Threads: the transfer runs on a worker thread that calls nothing of the host. The worker
// publishes every result before setting the done flag (release), and the result accessors
// read them only after seeing it (acquire), giving their empty values before. isDone(),
// downloadProgress() and downloadedBytes() are safe from any thread; every other member
// belongs to the thread that created the request (the main thread). The destructor aborts a
// running transfer and waits for the worker (briefly: it checks for an abort at least every
// 100 ms).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace engine {

enum class WebRequestResult {
    InProgress,
    Success,
    ConnectionError,
    ProtocolError,
    DataProcessingError
};

class WebRequest {
public:
    static std::unique_ptr<WebRequest> Get(std::string url);
    static std::unique_ptr<WebRequest> Post(std::string url, std::string body,
                                            std::string contentType);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Before SendWebRequest. Seconds for the whole transfer; 0 (the default) waits forever.
    void SetTimeout(int seconds) { timeoutSeconds_ = seconds < 0 ? 0 : seconds; }
    int timeout() const { return timeoutSeconds_; }
    // Writes the body into `path` instead of memory (see above).
    void SetDownloadFile(std::string path) { downloadFile_ = std::move(path); }
    void SetRequestHeader(const std::string& name, const std::string& value);
    // The largest response body accepted, in bytes; 0 (the default) accepts any size.
    void SetMaxBodyBytes(std::uint64_t bytes) { maxBodyBytes_ = bytes; }
    std::uint64_t maxBodyBytes() const { return maxBodyBytes_; }

    // Starts the transfer. False (and nothing started) when it was started or aborted before.
    bool SendWebRequest();
    // Stops the transfer; it ends with "Request aborted" shortly after. Before SendWebRequest it
    // ends the request at once. Does nothing once done.
    void Abort();

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }

    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // 0 to 1; stays 0 while the size is unknown; 1 once done.
    float downloadProgress() const;
    std::uint64_t downloadedBytes() const { return downloaded_.load(std::memory_order_relaxed); }

    // Results, valid once done.
    WebRequestResult result() const;
    long responseCode() const;
    const std::string& error() const;
    bool isNetworkError() const {
        const auto r = result();
        return r == WebRequestResult::ConnectionError || r == WebRequestResult::DataProcessingError;
    }
    bool isHttpError() const { return result() == WebRequestResult::ProtocolError; }
    // The body when not downloading into a file.
    const std::string& text() const;
    const std::string& data() const { return text(); }
    // Moves the body out (once done, else ""); text() and data() are empty afterwards.
    std::string TakeText();
    // A response header of the last response (name in any case); "" when absent.
    std::string GetResponseHeader(std::string_view name) const;

private:
    WebRequest(std::string url, std::string method);
    void Run();
    void Transfer();
    void Finish(WebRequestResult result, std::string error);

    friend struct WebTransfer;

    // Set before the worker starts, read-only afterwards.
    std::string url_;
    const std::string method_;
    std::string body_;
    std::map<std::string, std::string> requestHeaders_;
    std::string downloadFile_;
    int timeoutSeconds_ = 0;
    std::uint64_t maxBodyBytes_ = 0;  // 0: no cap
    bool started_ = false;            // creating thread only

    // Shared with the worker.
    std::atomic<bool> done_{false};
    std::atomic<bool> abort_{false};
    std::atomic<std::uint64_t> downloaded_{0};
    std::atomic<std::uint64_t> expected_{0};  // 0: unknown
    std::mutex multiMutex_;                   // guards multi_ for Abort's wake-up
    void* multi_ = nullptr;

    // Written by the worker before done_, read after it.
    WebRequestResult result_ = WebRequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string response_;
    std::string statusLine_;
    std::map<std::string, std::string> responseHeaders_;  // lower-case names

    std::thread worker_;
};

}  // namespace engine
