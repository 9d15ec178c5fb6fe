// Threads: the creating thread sets the options and starts the worker; the worker owns the
// curl handles and the download file and writes the results; the done flag hands them over.
// Abort sets a flag that the worker's callbacks and its poll loop check, and wakes the poll
// through `multiMutex_` (which only guards the multi handle's existence). The worker ends by
// itself once the transfer ends; the destructor joins it. A long download into a file has a
// second thread, the file's write-back thread (PartialFile), which the worker stops and joins
// before it closes the file.
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "engine/base/AsciiCase.h"

namespace engine {
namespace {

constexpr int kPollMilliseconds = 100;
// libcurl's receive buffer (its default is 16 KiB): a larger one takes a large body in fewer
// reads, callbacks and writes. One buffer per transfer, so the memory stays bounded; 128 KiB
// gives most of the gain, and a larger one measurably grew a download's peak resident memory.
constexpr long kReceiveBufferBytes = 128 << 10;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A Content-Length value; a value too long for 64 bits counts as the largest length, and text
// that is no number as 0 (curl itself rejects such a header).
std::uint64_t ParseLength(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return UINT64_MAX;
    return end == text.data() ? 0 : value;
}

// The partial file of a download, written with write(2) straight from curl's buffer. Every
// kWriteBackBytes the stretch just written is handed to a write-back thread of the file, which
// asks the kernel to start writing it to the disk (sync_file_range). The disk writes then run
// while the body is still arriving, the final fdatasync that makes the file durable before it
// is renamed into place only waits for the last stretch, and the cost of starting them (the
// file system's allocation and the block requests, paid by the caller) stays off the thread
// that receives. A body shorter than one stretch starts no thread; when a thread cannot be
// started, the writing thread starts the write-back itself.
//
// Threads: the writing thread owns the file; the write-back thread reads only `fd_` (fixed
// while it runs) and, under `mutex_`, `handedOver_` and `stop_`. Close stops and joins it
// before the descriptor is closed.
class PartialFile {
public:
    static constexpr std::uint64_t kWriteBackBytes = 8 << 20;

    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() { Close(); }

    bool Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    bool isOpen() const { return fd_ >= 0; }

    bool Write(const char* data, std::size_t bytes) {
        while (bytes > 0) {
            const ssize_t n = ::write(fd_, data, bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            bytes -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
        }
        if (written_ - writeBackFrom_ >= kWriteBackBytes) HandOver();
        return true;
    }

    // Makes the written data durable (fdatasync also writes the size the data needs), then
    // closes the file; false when either fails.
    bool SyncAndClose() {
        StopWriteBack();
        bool synced = ::fdatasync(fd_) == 0;
        synced = Close() && synced;
        return synced;
    }

    bool Close() {
        StopWriteBack();
        if (fd_ < 0) return true;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    void HandOver() {
        if (!writeBack_.joinable() && !noThread_) {
            try {
                writeBack_ = std::thread([this] { WriteBackLoop(); });
            } catch (const std::system_error&) {
                noThread_ = true;
            }
        }
        if (writeBack_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                handedOver_ = written_;
            }
            wake_.notify_one();
        } else {
            StartWriteBack(writeBackFrom_, written_);
        }
        writeBackFrom_ = written_;
    }

    void WriteBackLoop() {
        std::uint64_t started = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || handedOver_ > started; });
            // Stopping skips what is left: fdatasync writes it, or the file is thrown away.
            if (stop_) return;
            const std::uint64_t end = handedOver_;
            lock.unlock();
            StartWriteBack(started, end);
            started = end;
            lock.lock();
        }
    }

    void StartWriteBack(std::uint64_t from, std::uint64_t to) const {
#ifdef __linux__
        // Only a hint: a failure here (an old kernel, a file system without it) is ignored, as
        // fdatasync at the end reports every write error.
        (void)::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                                SYNC_FILE_RANGE_WRITE);
#else
        (void)from;
        (void)to;
#endif
    }

    void StopWriteBack() {
        if (!writeBack_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        writeBack_.join();
    }

    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::uint64_t writeBackFrom_ = 0;  // the start of the stretch not yet handed over
    bool noThread_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t handedOver_ = 0;  // the write-back thread starts up to here
    bool stop_ = false;
    std::thread writeBack_;
};

}  // namespace

// What the curl callbacks of one transfer work on.
struct WebTransfer {
    WebRequest& request;
    PartialFile file;
    bool writeFailed = false;
    bool tooLarge = false;  // the body crossed (or announced more than) maxBodyBytes_

    bool Exceeds(std::uint64_t bytes) const {
        return request.maxBodyBytes_ > 0 && bytes > request.maxBodyBytes_;
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<WebTransfer*>(user);
        const size_t bytes = size * count;
        if (self.request.abort_.load(std::memory_order_relaxed)) return 0;
        if (self.Exceeds(self.request.downloaded_.load(std::memory_order_relaxed) + bytes)) {
            self.tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        if (self.file.isOpen()) {
            if (!self.file.Write(data, bytes)) {
                self.writeFailed = true;
                return 0;
            }
        } else {
            self.request.response_.append(data, bytes);
        }
        self.request.downloaded_.fetch_add(bytes, std::memory_order_relaxed);
        return bytes;
    }

    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<WebTransfer*>(user);
        auto& request = self.request;
        const size_t bytes = size * count;
        const std::string_view line(data, bytes);
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or a 100 Continue): forget the previous one.
            request.statusLine_ = Trim(line);
            request.responseHeaders_.clear();
            request.downloaded_.store(0, std::memory_order_relaxed);
            request.response_.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            const std::string name = AsciiLower(Trim(line.substr(0, colon)));
            std::string value = Trim(line.substr(colon + 1));
            // Refuse an announced body above the cap before any of it arrives.
            if (name == "content-length" && self.Exceeds(ParseLength(value))) {
                self.tooLarge = true;
                return 0;
            }
            request.responseHeaders_[name] = std::move(value);
        }
        return bytes;
    }

    static int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto& request = static_cast<WebTransfer*>(user)->request;
        request.expected_.store(total > 0 ? static_cast<std::uint64_t>(total) : 0,
                                std::memory_order_relaxed);
        return request.abort_.load(std::memory_order_relaxed) ? 1 : 0;
    }
};

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::unique_ptr<WebRequest>(new WebRequest(std::move(url), "GET"));
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string body,
                                             std::string contentType) {
    std::unique_ptr<WebRequest> request(new WebRequest(std::move(url), "POST"));
    request->body_ = std::move(body);
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", contentType);
    return request;
}

WebRequest::WebRequest(std::string url, std::string method)
    : url_(std::move(url)), method_(std::move(method)) {
    if (url_.starts_with("/")) url_ = "file://" + url_;
}

WebRequest::~WebRequest() {
    Abort();
    if (worker_.joinable()) worker_.join();
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    // A line break would start another header or end the request head.
    if (name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
        return;
    }
    requestHeaders_[name] = value;
}

bool WebRequest::SendWebRequest() {
    if (started_ || isDone()) return false;
    started_ = true;
    GlobalInit();
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::exception& error) {
        Finish(WebRequestResult::ConnectionError,
               std::string("Cannot start the transfer: ") + error.what());
    }
    return true;
}

void WebRequest::Abort() {
    if (isDone()) return;
    abort_.store(true, std::memory_order_relaxed);
    if (!started_) {
        started_ = true;
        Finish(WebRequestResult::ConnectionError, "Request aborted");
        return;
    }
    std::lock_guard lock(multiMutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    const std::uint64_t expected = expected_.load(std::memory_order_relaxed);
    if (expected == 0) return 0.0f;
    const double fraction =
        static_cast<double>(downloaded_.load(std::memory_order_relaxed)) / expected;
    // Never 1 before done: the caller waits for isDone for the final value.
    return static_cast<float>(std::min(fraction, 0.999));
}

WebRequestResult WebRequest::result() const {
    return isDone() ? result_ : WebRequestResult::InProgress;
}

long WebRequest::responseCode() const {
    return isDone() ? responseCode_ : 0;
}

const std::string& WebRequest::error() const {
    static const std::string kNone;
    return isDone() ? error_ : kNone;
}

const std::string& WebRequest::text() const {
    static const std::string kNone;
    return isDone() ? response_ : kNone;
}

std::string WebRequest::TakeText() {
    return isDone() ? std::move(response_) : std::string();
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    if (!isDone()) return "";
    const auto found = responseHeaders_.find(AsciiLower(name));
    return found == responseHeaders_.end() ? "" : found->second;
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
    result_ = result;
    error_ = std::move(error);
    done_.store(true, std::memory_order_release);
}

void WebRequest::Run() {
    try {
        Transfer();
    } catch (const std::exception& error) {
        response_.clear();
        Finish(WebRequestResult::ConnectionError, std::string("Transfer failed: ") + error.what());
    }
}

void WebRequest::Transfer() {
    WebTransfer transfer{*this, {}};
    std::string partial;
    if (!downloadFile_.empty()) {
        std::error_code ignored;
        const auto folder = std::filesystem::path(downloadFile_).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        partial = downloadFile_ + ".download";
        if (!transfer.file.Open(partial)) {
            Finish(WebRequestResult::DataProcessingError, "Cannot write file " + downloadFile_);
            return;
        }
    }

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : requestHeaders_) {
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    if (easy && multi) {
        curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebTransfer::Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebTransfer::Header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebTransfer::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (timeoutSeconds_ > 0) {
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds_) * 1000L);
        }
        if (method_ == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body_.size()));
        }
        if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard lock(multiMutex_);
            multi_ = multi;
        }
    }

    CURLcode code = easy && multi ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    bool aborted = false;
    int running = 1;
    while (code == CURLE_OK && running > 0) {
        if (abort_.load(std::memory_order_relaxed)) {
            aborted = true;
            break;
        }
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
    if (code == CURLE_OK && !aborted) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
    }
    long status = 0;
    char* scheme = nullptr;
    if (easy) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    }
    const bool isFile = scheme && AsciiLower(scheme) == "file";
    {
        std::lock_guard lock(multiMutex_);
        multi_ = nullptr;
    }
    if (easy && multi) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);

    WebRequestResult result = WebRequestResult::Success;
    std::string error;
    if (aborted || code == CURLE_ABORTED_BY_CALLBACK ||
        (code == CURLE_WRITE_ERROR && abort_.load(std::memory_order_relaxed))) {
        result = WebRequestResult::ConnectionError;
        error = "Request aborted";
    } else if (transfer.tooLarge) {
        result = WebRequestResult::DataProcessingError;
        error = "Response body exceeds " + std::to_string(maxBodyBytes_) + " bytes";
    } else if (transfer.writeFailed) {
        result = WebRequestResult::DataProcessingError;
        error = "Cannot write file " + downloadFile_;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result = WebRequestResult::ConnectionError;
        error = "Request timeout";
    } else if (code == CURLE_COULDNT_CONNECT) {
        result = WebRequestResult::ConnectionError;
        error = "Cannot connect to destination host";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
        result = WebRequestResult::ConnectionError;
        error = "Cannot resolve destination host";
    } else if (code != CURLE_OK) {
        result = WebRequestResult::ConnectionError;
        error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (isFile) {
        status = 200;
    } else if (status < 200 || status > 299) {
        // Only a 2xx is a success: a 3xx that was not followed (no Location, too many hops
        // are a curl error) or a 1xx left over has no body the caller asked for.
        result = WebRequestResult::ProtocolError;
        error = statusLine_.empty() ? "HTTP/1.1 " + std::to_string(status) : statusLine_;
    }
    responseCode_ = status;

    if (transfer.file.isOpen()) {
        // Only a file about to replace `downloadFile_` needs to be on the disk; a failed one is
        // removed.
        const bool kept = result == WebRequestResult::Success;
        const bool flushed = kept ? transfer.file.SyncAndClose() : transfer.file.Close();
        std::error_code fileError;
        if (kept && flushed) std::filesystem::rename(partial, downloadFile_, fileError);
        if (kept && (!flushed || fileError)) {
            result = WebRequestResult::DataProcessingError;
            error = "Cannot write file " + downloadFile_;
        }
        if (result != WebRequestResult::Success) std::filesystem::remove(partial, fileError);
    }
    if (result != WebRequestResult::Success && result != WebRequestResult::ProtocolError) {
        response_.clear();
    }
    Finish(result, std::move(error));
}

}  // namespace engine
