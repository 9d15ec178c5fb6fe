#include "ContentServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace hostdev {
namespace {

namespace fs = std::filesystem;

// The unsigned char matters because tolower is undefined for negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares whole path components and not text, so /srv/data2 is not within /srv/data. Both paths
// must already be canonical, since links and ".." are not resolved here.
bool Within(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// What one answer streams: the open file and the fault's limits.
struct Body {
    std::ifstream file;
    std::int64_t size = 0;
    ContentFault fault;
    // Set when the body is created; the rate limit measures from this moment.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

}  // namespace

ContentServer::ContentServer(fs::path root, ContentFaults faults, std::ostream& out)
    : root_(std::move(root)), faults_(std::move(faults)), out_(out) {}

ContentServer::~ContentServer() {
    Stop();
}

// Needs both forms of the path: the raw target still shows escapes that decoding has removed,
// while the segments are checked in the decoded one.
std::optional<fs::path> ContentServer::Resolve(const fs::path& root, const std::string& target,
                                               const std::string& decodedPath) {
    // Leaves the query out of the check, so an escape after the question mark is allowed. In lower
    // case %2E and %2e are found by one spelling.
    const std::string raw = Lower(target.substr(0, target.find('?')));
    for (const char* escape : {"%2e", "%2f", "%5c", "%00", "%25"}) {
        if (raw.find(escape) != std::string::npos) return std::nullopt;
    }
    if (decodedPath.empty() || decodedPath[0] != '/') return std::nullopt;
    if (decodedPath.find('\\') != std::string::npos ||
        decodedPath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::string relative = decodedPath.substr(1);
    if (relative.empty()) return std::nullopt;
    std::size_t start = 0;
    // The <= catches a trailing slash: for "a/" the second pass starts at 2, the size, finds an
    // empty segment and refuses the path.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        start = end + 1;
    }
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    // Follows links in the part that exists and accepts a missing rest, so an absent file still
    // resolves and gets 404, not 403. The check below must see this result, as a link may lead out
    // of the root.
    const fs::path resolved = fs::weakly_canonical(base / relative, ec);
    if (ec || !Within(base, resolved)) return std::nullopt;
    return resolved;
}

// The lock keeps lines from different requests whole, and endl flushes, so a reader of the output
// sees each one at once.
void ContentServer::Print(const std::string& line) {
    std::lock_guard lock(outMutex_);
    out_ << line << std::endl;
}

// Sleeps in slices of at most 10 ms so that Stop is noticed soon. False means the server is
// stopping and the caller should give up.
bool ContentServer::Sleep(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_.load()) return false;
        const auto left = until - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
    return !stopping_.load();
}

// Returns the port actually bound, or -1. The handler captures this, so the object must outlive
// the serving.
int ContentServer::Bind(int port) {
    server_ = std::make_unique<httplib::Server>();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        const int n = ++requests_;
        // Taken before the path is checked, so refused and missing files use up turns as well.
        const ContentFault fault = faults_.Next(req.path);
        auto answer = [&](int status, const std::string& text) {
            Print("request " + std::to_string(n) + " " + req.method + " " + req.path +
                  " status=" + std::to_string(status) + " fault=" + fault.Describe());
            res.status = status;
            res.set_content(text, "text/plain");
        };
        // The delay comes before the other checks and so holds back 403 and 404 answers too.
        if (fault.delayMs > 0 && !Sleep(fault.delayMs)) {
            answer(503, "stopping");
            return;
        }
        const std::optional<fs::path> file = Resolve(root_, req.target, req.path);
        if (!file) {
            answer(403, "forbidden");
            return;
        }
        // After the path check, so a refused path stays 403, but before the file check, so a
        // status can be given for a file that does not exist.
        if (fault.status != 0) {
            answer(fault.status, "fault " + std::to_string(fault.status));
            return;
        }
        std::error_code ec;
        if (!fs::is_regular_file(*file, ec)) {
            answer(404, "not found");
            return;
        }
        // Shared because the provider below runs after the handler has returned and needs the open
        // file until the stream ends.
        auto body = std::make_shared<Body>();
        body->file.open(*file, std::ios::binary);
        body->size = static_cast<std::int64_t>(fs::file_size(*file, ec));
        if (!body->file || ec) {
            answer(500, "cannot read");
            return;
        }
        body->fault = fault;
        Print("request " + std::to_string(n) + " " + req.method + " " + req.path +
              " status=200 fault=" + fault.Describe());
        res.status = 200;
        // Announces the full size even when a cut is set, so the client can tell that the body is
        // short.
        res.set_content_provider(
            static_cast<std::size_t>(body->size), "application/octet-stream",
            [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const ContentFault& f = body->fault;
                const auto at = static_cast<std::int64_t>(offset);
                // Returning false ends the connection. With a cut at 1000 the first chunk is
                // limited to 1000 bytes, and the next call, at offset 1000, stops here.
                if (f.cutAfterBytes >= 0 && at >= f.cutAfterBytes) return false;  // cut
                std::int64_t chunk =
                    std::min<std::int64_t>(static_cast<std::int64_t>(length), 64 * 1024);
                if (f.cutAfterBytes >= 0) chunk = std::min(chunk, f.cutAfterBytes - at);
                if (f.rateBytesPerSec > 0) {
                    // Sends about twenty chunks a second: at 65536 bytes per second each has 3276
                    // bytes. The lower bound of 1 covers rates under 20, where the division gives
                    // 0.
                    chunk = std::min(chunk, std::max<std::int64_t>(1, f.rateBytesPerSec / 20));
                    // Wait until sending this chunk keeps to the rate since the start.
                    const double due =
                        static_cast<double>(at + chunk) / static_cast<double>(f.rateBytesPerSec);
                    // Counted from the start and not from the last chunk, so a sleep that runs
                    // long does not slow the whole transfer. The second chunk of 3276 bytes at
                    // 65536 per second is due after about 0.1 s.
                    const auto dueTime =
                        body->start +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(due));
                    const auto wait = dueTime - std::chrono::steady_clock::now();
                    // The cast drops part of a millisecond, so 1 is added to avoid sending early.
                    if (wait > std::chrono::steady_clock::duration::zero() &&
                        !Sleep(static_cast<int>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() +
                            1))) {
                        return false;
                    }
                }
                if (stopping_.load()) return false;
                std::vector<char> buffer(static_cast<std::size_t>(chunk));
                body->file.seekg(at);
                body->file.read(buffer.data(), chunk);
                // A file that shrank after its size was taken gives fewer bytes; the stream then
                // ends instead of sending the unfilled rest of the buffer.
                if (body->file.gcount() != chunk) return false;
                if (f.wrongBytes) {
                    // Positions count from the start of the file. With 200000 bytes the middle,
                    // 100000, lies in the chunk that starts at 65536, at index 34464.
                    for (const std::int64_t position : {std::int64_t{0}, body->size / 2}) {
                        if (position >= at && position < at + chunk)
                            buffer[static_cast<std::size_t>(position - at)] ^= '\xff';
                    }
                }
                return sink.write(buffer.data(), buffer.size());
            });
    };
    server_->Get(R"(.*)", handler);
    server_->set_keep_alive_max_count(100);
    if (port == 0) {
        const int bound = server_->bind_to_any_port("127.0.0.1");
        return bound > 0 ? bound : -1;
    }
    return server_->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool ContentServer::Run() {
    // Without a call to Bind there is no server to listen with.
    if (!server_) return false;
    return server_->listen_after_bind();
}

void ContentServer::Stop() {
    // Set before the server is stopped, so that handlers waiting in Sleep give up instead of
    // holding up the shutdown for the rest of a long delay.
    stopping_.store(true);
    if (server_) server_->stop();
}

}  // namespace hostdev
