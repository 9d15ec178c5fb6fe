#pragma once
// MonitorServer: the developers' log monitor (hostdev monitor), a real server of the host's log
// monitor protocol (host/logging/LogProtocol.h).
//
// TCP (127.0.0.1:port unless told otherwise), many hosts at once, one reader thread each. Every
// host gets a number; the monitor shows its address, its name ("LogClientName"), every record
// ("Log") and its traffic ("Flow") through the printer, and keeps the last kKeptLines lines for
// the web page. As each host connects it is sent the configured "Filter" keys and "DebugPath".
// A frame whose length is 4 or less or above kMaxFrameLength drops that host (a host sends its
// whole backlog in one "Log" message, hence the large cap); a text that is not a message is
// shown as an error and the connection is kept. One bad host never stops the others.
//
// HTTP (optional, 127.0.0.1:httpPort): the page at / and the JSON API:
//   GET  /api/clients                      the hosts
//   GET  /api/lines?client=ID&after=N      lines after sequence number N (at most 1000)
//   POST /api/clients/ID/filter            {"keys": text}       sends "Filter"
//   POST /api/clients/ID/debugpath         {"debugPath": text}  sends "DebugPath"
// Every request must name a loopback address in its Host header (no DNS rebinding); a request
// that carries an Origin other than its own Host is refused, and no CORS header is ever sent.
// The control requests accept only Content-Type: application/json, so a page elsewhere cannot
// drive them with a plain form post.
//
// Console commands (standard input), also through Command():
//   clients | filter ID KEY... | filter ID | debugpath ID DIR | quit | help
//
// Thread safe: the accept thread, the reader threads, the HTTP threads and the console share the
// client table and the kept lines under one mutex; each host's writes are serialised by its own
// lock; printing is serialised by the printer's lock. No lock is held while another is taken,
// except the table lock around a client's write lock (never the reverse).

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostdev {

struct MonitorOptions {
    std::string bind = "127.0.0.1";
    int port = 7001;
    int httpPort = -1;  // -1: no web page
    std::vector<std::string> filters;
    std::string debugPath;  // absolute, or ""
    bool json = false;      // one JSON object per line instead of text
    bool color = false;     // colour the text by level
};

class MonitorServer {
public:
    static constexpr std::uint32_t kMaxFrameLength = 256u * 1024 * 1024;
    static constexpr std::size_t kKeptLines = 20000;
    static constexpr std::size_t kLinesPerAnswer = 1000;

    explicit MonitorServer(MonitorOptions options);
    ~MonitorServer();

    bool Listen(std::string* error);
    int port() const { return port_; }
    int httpPort() const { return httpPort_; }
    const std::string& bind() const { return options_.bind; }
    // Serves until Stop(); returns when every thread has ended.
    void Serve();
    void Stop();

    // Runs one console command line; the answer text.
    std::string Command(const std::string& line);
    // One line per host: name, address, records, flow reports.
    std::string Summary();

    // The JSON API, also for tests.
    nlohmann::json ClientsJson();
    nlohmann::json LinesJson(int client, std::uint64_t after);
    // Sends "Filter" (keys joined with line feeds) or "DebugPath" to host `id`; false when
    // there is no such connected host.
    bool SendFilter(int id, const std::string& keys);
    bool SendDebugPath(int id, const std::string& path);

    struct Client;

private:
    struct Line {
        std::uint64_t seq = 0;
        int client = 0;
        std::string kind;  // "log", "flow", "name", "error", "connect", "disconnect"
        nlohmann::json data;
    };

    void AcceptLoop();
    void ClientLoop(std::shared_ptr<Client> client);
    void HandleMessage(const std::shared_ptr<Client>& client, const std::string& body);
    void Keep(int client, std::string kind, nlohmann::json data);
    void Print(const std::shared_ptr<Client>& client, const std::string& kind,
               const nlohmann::json& data);
    std::shared_ptr<Client> Find(int id);
    bool SendTo(int id, const std::string& action, const nlohmann::ordered_json& data);
    void SetupHttp();

    MonitorOptions options_;
    std::atomic<bool> stopping_{false};
    int listenFd_ = -1;
    int port_ = 0;
    int httpPort_ = -1;
    std::thread acceptThread_;
    struct Http;
    std::unique_ptr<Http> http_;

    std::mutex mutex_;
    std::map<int, std::shared_ptr<Client>> clients_;
    std::vector<std::thread> readers_;
    std::deque<Line> lines_;
    std::uint64_t nextSeq_ = 1;
    int nextClient_ = 1;

    std::mutex printMutex_;
};

// The monitor's web page (one HTML file, built into the binary).
const char* MonitorPageHtml();

}  // namespace hostdev
