/*
 * Runs a TCP log monitor with an optional loopback web page. Listen binds the sockets and must
 * succeed before Serve, which blocks until another thread calls Stop. The accept thread gives each
 * host a Client and a reader thread; the reader cuts the byte stream into frames, and
 * HandleMessage turns each into lines that go both to Keep, for the web page, and to Print, for
 * standard output. Commands travel the other way: the console and the HTTP handlers call
 * SendFilter or SendDebugPath, which reach the host's socket through SendTo and Client::Write.
 */
#include "MonitorServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include <fmt/format.h>
#include <httplib.h>

#include "host/logging/LogProtocol.h"
#include "host/util/TcpConnect.h"

namespace hostdev {
namespace {

constexpr int kWriteTimeoutMs = 2000;

std::string PeerAddress(const sockaddr_in& sa) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
}

// The host part of a Host header ("127.0.0.1:8080" -> "127.0.0.1", "[::1]:80" -> "[::1]").
std::string HostPart(const std::string& host) {
    // A bracketed IPv6 address has colons of its own: cutting "[::1]:80" at the first colon would
    // leave just "[".
    if (!host.empty() && host.front() == '[') {
        const std::size_t end = host.find(']');
        return end == std::string::npos ? host : host.substr(0, end + 1);
    }
    // Without a port, find gives npos and substr keeps the whole text.
    return host.substr(0, host.find(':'));
}

// Compares whole names, so "localhost.example" does not pass, and neither does an empty or absent
// Host header.
bool IsLoopbackHost(const std::string& host) {
    const std::string part = HostPart(host);
    return part == "127.0.0.1" || part == "localhost" || part == "[::1]";
}

// Parameters are cut off first: "application/json; charset=utf-8" passes. A missing header reads
// as empty text and fails.
bool IsJsonContent(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    const std::string base = type.substr(0, type.find(';'));
    return base == "application/json";
}

// The empty string stands for "no colour"; Print looks at its first character to decide whether a
// reset code must follow.
const char* LevelColour(const std::string& level) {
    if (level == "Error") return "\033[31m";
    if (level == "Warning") return "\033[33m";
    return "";
}

// A JSON string comes back without quotes, anything else as compact JSON: 7 gives "7" and null
// gives "null".
std::string Text(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Shared by the client table, the host's reader thread and whoever got it from Find. It stays in
// the table after the host has gone, so its counters still show in the listings. The counters are
// atomic because the reader updates them while other threads build JSON from them.
struct MonitorServer::Client {
    int id = 0;
    int fd = -1;
    std::string address;
    std::string name;  // under the server's mutex
    // Goes from true to false once, when ClientLoop ends, and is cleared under writeMutex.
    std::atomic<bool> connected{true};
    std::atomic<std::uint64_t> records{0};
    std::atomic<std::uint64_t> flows{0};
    // The figures of the latest "Flow" message, not a running sum.
    std::atomic<std::int64_t> up{0};
    std::atomic<std::int64_t> down{0};
    std::string filter;     // the last keys sent, under the server's mutex
    std::string debugPath;  // the last path sent, under the server's mutex
    std::mutex writeMutex;

    // Sends the whole buffer or returns false. The lock is held to the last byte, so frames sent
    // by two threads cannot mix on the wire.
    bool Write(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(writeMutex);
        // Tested under the lock that ClientLoop holds while clearing the flag, so no send starts
        // after the disconnect.
        if (!connected.load()) return false;
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take just a part of the buffer, hence the loop and the offset. MSG_NOSIGNAL
            // makes a closed peer an error return; otherwise SIGPIPE would by default end the
            // whole monitor.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                ::shutdown(fd, SHUT_RDWR);  // a part went out: the stream cannot go on
                return false;
            }
        }
        return true;
    }
    // Only shuts the connection down, which wakes a reader blocked in recv. The descriptor stays
    // open until the server's destructor, so its number cannot be reused for another socket while
    // a thread still holds it.
    void Close() { ::shutdown(fd, SHUT_RDWR); }
};

// done becomes true when listen_after_bind has returned; Serve polls it to know when repeating
// stop is no longer needed.
struct MonitorServer::Http {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> done{false};
};

// The Http object is made even when no web page is wanted, so Stop and the destructor can use it
// without a null test.
MonitorServer::MonitorServer(MonitorOptions options)
    : options_(std::move(options)), http_(std::make_unique<Http>()) {}

// The order matters: Stop makes the loops end, the joins wait for them, and only then are the
// descriptors closed that those threads were using.
MonitorServer::~MonitorServer() {
    Stop();
    if (acceptThread_.joinable()) acceptThread_.join();
    if (http_->thread.joinable()) http_->thread.join();
    // Serve takes the reader threads out of this vector and joins them itself, so after a finished
    // Serve there is nothing left here.
    for (auto& t : readers_) {
        if (t.joinable()) t.join();
    }
    for (auto& [id, client] : clients_)
        ::close(client->fd);
    if (listenFd_ >= 0) ::close(listenFd_);
}

// On failure the reason goes to error, unless that is null. A socket already opened by then is
// closed by the destructor.
bool MonitorServer::Listen(std::string* error) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    // inet_pton takes numeric addresses only, so even "localhost" is refused here.
    if (::inet_pton(AF_INET, options_.bind.c_str(), &sa.sin_addr) != 1) {
        if (error) *error = "--bind needs an IPv4 address, not " + options_.bind;
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the monitor restart on the same port while connections of the previous run are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        if (error)
            *error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
                     ": " + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    port_ = ntohs(sa.sin_port);
    if (options_.httpPort >= 0) {
        SetupHttp();
        httplib::Server& server = http_->server;
        // The web server binds to loopback whatever options_.bind says. Port 0 asks for any free
        // port; -1 marks failure. Requests are served only once Serve calls listen_after_bind.
        httpPort_ =
            options_.httpPort == 0
                ? server.bind_to_any_port("127.0.0.1")
                : (server.bind_to_port("127.0.0.1", options_.httpPort) ? options_.httpPort : -1);
        if (httpPort_ < 0) {
            if (error) *error = "cannot listen on HTTP port " + std::to_string(options_.httpPort);
            return false;
        }
    }
    return true;
}

// Registers the handlers before the port is bound. They run on the HTTP library's threads and use
// this object, so they go through the same locking methods as the console.
void MonitorServer::SetupHttp() {
    httplib::Server& server = http_->server;
    // Every request: a loopback Host (no DNS rebinding), and no foreign Origin.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        const std::string origin = req.get_header_value("Origin");
        if (!IsLoopbackHost(host) || (!origin.empty() && origin != "http://" + host)) {
            res.status = 403;
            res.set_content("forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(MonitorPageHtml(), "text/html; charset=utf-8");
    });
    server.Get("/api/clients", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(ClientsJson().dump(), "application/json");
    });
    server.Get("/api/lines", [this](const httplib::Request& req, httplib::Response& res) {
        // The defaults ask for everything: client 0 means all hosts, and after 0 starts at the
        // oldest kept line because sequence numbers begin at 1.
        int client = 0;
        std::uint64_t after = 0;
        try {
            if (req.has_param("client")) client = std::stoi(req.get_param_value("client"));
            if (req.has_param("after")) after = std::stoull(req.get_param_value("after"));
        } catch (const std::exception&) {
            res.status = 400;
            res.set_content(R"({"error":"client and after must be numbers"})", "application/json");
            return;
        }
        // The replace handler substitutes invalid UTF-8 in the lines, where the default dump would
        // throw.
        res.set_content(
            LinesJson(client, after).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            "application/json");
    });
    // Builds the handler for both control requests: member is the JSON key that must hold the
    // text, and filter chooses between SendFilter and SendDebugPath.
    auto control = [this](const char* member, bool filter) {
        return [this, member, filter](const httplib::Request& req, httplib::Response& res) {
            auto answer = [&res](int status, const std::string& error) {
                res.status = status;
                res.set_content(nlohmann::json{{"ok", status == 200}, {"error", error}}.dump(),
                                "application/json");
            };
            if (!IsJsonContent(req)) return answer(415, "Content-Type must be application/json");
            // With exceptions turned off, a body that does not parse becomes a discarded value,
            // which is no object and so gets the 400 answer below.
            const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
            if (!body.is_object() || !body.contains(member) || !(*body.find(member)).is_string())
                return answer(400, std::string("expected {\"") + member + "\": text}");
            // The route admits at most nine digits, so the largest id is 999999999, which fits an
            // int, and stoi cannot throw.
            const int id = std::stoi(req.matches[1]);
            const std::string value = body[member];
            // An empty filter is meaningful, since it clears the host's filter; an empty path is
            // not.
            if (!filter && value.empty()) return answer(400, "debugPath is empty");
            // false covers an unknown id, a host that has gone and a failed write, so all three
            // are answered with 404.
            const bool sent = filter ? SendFilter(id, value) : SendDebugPath(id, value);
            return sent ? answer(200, "") : answer(404, "no such connected host");
        };
    };
    server.Post(R"(/api/clients/(\d{1,9})/filter)", control("keys", true));
    server.Post(R"(/api/clients/(\d{1,9})/debugpath)", control("debugPath", false));
}

void MonitorServer::Serve() {
    if (httpPort_ >= 0) {
        http_->thread = std::thread([this] {
            http_->server.listen_after_bind();
            http_->done.store(true);
        });
    }
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    // Once the accept thread has ended, no new reader can be added, which makes the later swap of
    // readers_ complete.
    acceptThread_.join();
    if (http_->thread.joinable()) {
        // A stop that came before the server ran is repeated until it ends.
        while (!http_->done.load()) {
            http_->server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        http_->thread.join();
    }
    // The threads are moved out under the lock but joined without it: a reader ending its loop
    // calls Keep, which needs mutex_, so joining while holding it would deadlock.
    std::vector<std::thread> readers;
    {
        std::lock_guard lock(mutex_);
        readers.swap(readers_);
    }
    for (auto& t : readers)
        t.join();
}

// The first call does the work and later ones return at once. It does not wait for the threads;
// Serve and the destructor do.
void MonitorServer::Stop() {
    if (stopping_.exchange(true)) return;
    http_->server.stop();
    // Taken after stopping_ is set. A new host is therefore either in the table already and closed
    // here, or AcceptLoop sees the flag under this same lock and drops it.
    std::lock_guard lock(mutex_);
    for (auto& [id, client] : clients_)
        client->Close();
}

void MonitorServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms limit bounds how long a stop goes unnoticed when no host connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Sends small command frames at once instead of holding them back to be merged with later
        // data.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        host::TcpConnect::SetTimeouts(fd, kWriteTimeoutMs, 0);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->address = PeerAddress(sa);
        {
            std::lock_guard lock(mutex_);
            // Checked again under the lock: a host added after Stop had walked the table would
            // never be shut down, and Serve would wait for its reader without end. This descriptor
            // is in no table yet, so it is closed here.
            if (stopping_.load()) {
                ::close(fd);
                break;
            }
            // Numbers start at 1 and are not reused, which leaves 0 free to mean all hosts in
            // LinesJson.
            client->id = nextClient_++;
            clients_[client->id] = client;
            // The lambda holds its own shared pointer. The new thread's first Keep waits until
            // this block releases mutex_.
            readers_.emplace_back([this, client] { ClientLoop(client); });
        }
    }
}

// Runs on the host's own thread from connect to disconnect. The configured commands go out before
// the first read, and a failed send needs no handling here because Write shuts the socket down and
// recv then ends the loop.
void MonitorServer::ClientLoop(std::shared_ptr<Client> client) {
    Keep(client->id, "connect", {{"address", client->address}});
    Print(client, "connect", {{"address", client->address}});
    if (!options_.filters.empty()) {
        // Each key ends with a line feed: the filters "a" and "b" become "a\nb\n".
        std::string keys;
        for (const std::string& key : options_.filters)
            keys += key + "\n";
        SendFilter(client->id, keys);
    }
    if (!options_.debugPath.empty()) SendDebugPath(client->id, options_.debugPath);

    host::LogFrameCutter cutter(kMaxFrameLength);
    std::vector<std::uint8_t> chunk(256 * 1024);
    std::string body;
    bool reading = true;
    while (reading) {
        const ssize_t n = ::recv(client->fd, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the host closed its side or the socket was shut down by Close or Write; other
        // errors end the loop too.
        if (n <= 0) break;
        cutter.Feed(chunk.data(), static_cast<std::size_t>(n));
        // One read may complete several frames or none, so the cutter is emptied before the next
        // recv. An unfinished frame stays in it until more bytes arrive.
        for (;;) {
            const auto status = cutter.Next(body);
            if (status == host::LogFrameCutter::Status::NeedMore) break;
            // After a wrong length the start of the next frame is unknown, so the stream cannot be
            // picked up again. The flag ends the outer loop, which break alone would not.
            if (status == host::LogFrameCutter::Status::BadLength) {
                const nlohmann::json error = {{"error", "frame length " +
                                                            std::to_string(cutter.badLength()) +
                                                            " out of bounds; host dropped"}};
                Keep(client->id, "error", error);
                Print(client, "error", error);
                reading = false;
                break;
            }
            HandleMessage(client, body);
        }
    }
    {
        // Waits for a running Write to finish; later ones find connected false.
        std::lock_guard lock(client->writeMutex);
        client->connected.store(false);
        ::shutdown(client->fd, SHUT_RDWR);
    }
    Keep(client->id, "disconnect", nlohmann::json::object());
    Print(client, "disconnect", nlohmann::json::object());
}

// Checks the shape of each message before reading from it. A message that does not fit becomes an
// "error" line, and the reader goes on with the next frame.
void MonitorServer::HandleMessage(const std::shared_ptr<Client>& client, const std::string& body) {
    std::string action;
    nlohmann::json data;
    const host::LogDecodeStatus status = host::DecodeLogMessage(body, action, data);
    auto error = [&](const std::string& text) {
        const nlohmann::json line = {{"error", text}};
        Keep(client->id, "error", line);
        Print(client, "error", line);
    };
    if (status == host::LogDecodeStatus::NotJson)
        return error("message of " + std::to_string(body.size()) + " bytes is not JSON");
    if (status == host::LogDecodeStatus::NoAction) return error("message without \"Action\"");
    if (action == "Log") {
        if (!data.is_array()) return error("\"Log\" without an array of records");
        for (nlohmann::json& record : data) {
            if (!record.is_object()) {
                error("\"Log\" record is not an object");
                // Only this record is skipped: it is not counted, and the rest of the array is
                // still handled.
                continue;
            }
            ++client->records;
            // Missing members become null for id and empty text for the others. The id keeps its
            // JSON type, while a level sent as the number 3 is stored as "3".
            nlohmann::json line = {{"id", record.value("id", nlohmann::json())},
                                   {"level", Text(record.value("level", nlohmann::json("")))},
                                   {"time", Text(record.value("time", nlohmann::json("")))},
                                   {"tag", Text(record.value("tag", nlohmann::json("")))},
                                   {"msg", Text(record.value("msg", nlohmann::json("")))}};
            // Printed first, because Keep then takes the line by move.
            Print(client, "log", line);
            Keep(client->id, "log", std::move(line));
        }
        return;
    }
    if (action == "Flow") {
        // The object test must come first, since value() throws on other types. A missing member
        // reads as null and 1.5 as a float, so both are refused.
        if (!data.is_object() || !data.value("up", nlohmann::json()).is_number_integer() ||
            !data.value("down", nlohmann::json()).is_number_integer()) {
            return error("\"Flow\" without integers up and down");
        }
        ++client->flows;
        client->up.store(data["up"].get<std::int64_t>());
        client->down.store(data["down"].get<std::int64_t>());
        const nlohmann::json line = {{"up", data["up"]}, {"down", data["down"]}};
        Keep(client->id, "flow", line);
        Print(client, "flow", line);
        return;
    }
    if (action == "LogClientName") {
        if (!data.is_object() || !data.value("name", nlohmann::json()).is_string())
            return error("\"LogClientName\" without a text name");
        {
            // Print and ClientsJson read the name from other threads. The block ends before Keep,
            // which locks the same non-recursive mutex.
            std::lock_guard lock(mutex_);
            client->name = data["name"];
        }
        const nlohmann::json line = {{"name", data["name"]}};
        Keep(client->id, "name", line);
        Print(client, "name", line);
        return;
    }
    error("unknown action \"" + action + "\"");
}

void MonitorServer::Keep(int client, std::string kind, nlohmann::json data) {
    std::lock_guard lock(mutex_);
    lines_.push_back(Line{nextSeq_++, client, std::move(kind), std::move(data)});
    while (lines_.size() > kKeptLines)
        lines_.pop_front();
}

void MonitorServer::Print(const std::shared_ptr<Client>& client, const std::string& kind,
                          const nlohmann::json& data) {
    std::string name;
    {
        // The name is copied and the table lock released before printMutex_ is taken, so slow
        // output does not hold up the table.
        std::lock_guard lock(mutex_);
        name = client->name;
    }
    std::string out;
    if (options_.json) {
        nlohmann::json line = {{"client", client->id}, {"kind", kind}};
        if (!name.empty()) line["name"] = name;
        // The data's members are copied last and win over equal keys. In a "log" line, "id" is the
        // record's own, while "client" is the host's number.
        for (const auto& [key, value] : data.items())
            line[key] = value;
        out = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        // Gives "[3] " for a host without a name and "[3 web] " for one named web.
        std::string who = fmt::format("[{}{}{}] ", client->id, name.empty() ? "" : " ", name);
        if (kind == "log") {
            const std::string level = data["level"];
            const char* colour = options_.color ? LevelColour(level) : "";
            out = who + std::string(colour) + Text(data["time"]) + " " + level + " " +
                  Text(data["tag"]) + ": " + Text(data["msg"]) + (*colour ? "\033[0m" : "");
        } else if (kind == "flow") {
            out = who + "flow up " + data["up"].dump() + " down " + data["down"].dump();
        } else if (kind == "name") {
            out = who + "name " + Text(data["name"]);
        } else if (kind == "connect") {
            out = who + "connected from " + Text(data["address"]);
        } else if (kind == "disconnect") {
            out = who + "disconnected";
        } else {
            out = who + (options_.color ? "\033[31merror: " : "error: ") + Text(data["error"]) +
                  (options_.color ? "\033[0m" : "");
        }
    }
    // The line is complete by now, so the lock covers only the output and lines of different hosts
    // do not mix. The flush makes each line visible at once even when output goes to a pipe.
    std::lock_guard lock(printMutex_);
    std::cout << out << '\n' << std::flush;
}

// Returns null for an unknown number, but still finds a host that has gone, so callers must check
// connected.
std::shared_ptr<MonitorServer::Client> MonitorServer::Find(int id) {
    std::lock_guard lock(mutex_);
    const auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : it->second;
}

// mutex_ is not held during the send, so a slow host delays only its own writers. The connected
// test is an early exit; Write repeats it under its lock.
bool MonitorServer::SendTo(int id, const std::string& action, const nlohmann::ordered_json& data) {
    const std::shared_ptr<Client> client = Find(id);
    if (!client || !client->connected.load()) return false;
    return client->Write(host::LogFrame::Frame(host::LogFrame::Message(action, data)));
}

bool MonitorServer::SendFilter(int id, const std::string& keys) {
    // An empty text changes nothing on the host; a single line feed clears its filter.
    const std::string text = keys.empty() ? std::string("\n") : keys;
    if (!SendTo(id, "Filter", host::KeyFilter{text})) return false;
    // Remembered only after a successful send, so the listing shows what was really written. A
    // cleared filter is stored as a single line feed.
    if (const auto client = Find(id)) {
        std::lock_guard lock(mutex_);
        client->filter = text;
    }
    return true;
}

bool MonitorServer::SendDebugPath(int id, const std::string& path) {
    std::error_code ec;
    // Relative paths are resolved against the monitor's working folder: from /srv, "logs/../dbg"
    // becomes "/srv/dbg". The tidying is textual and follows no links. If it fails, the path goes
    // out as given.
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (!SendTo(id, "DebugPath", host::DebugPathData{ec ? path : absolute})) return false;
    if (const auto client = Find(id)) {
        std::lock_guard lock(mutex_);
        client->debugPath = ec ? path : absolute;
    }
    return true;
}

// Lists hosts in ascending number, with those that have gone marked as not connected. The lock
// protects the texts; the counters may move on between two reads.
nlohmann::json MonitorServer::ClientsJson() {
    nlohmann::json out = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const auto& [id, client] : clients_) {
        out.push_back({{"id", id},
                       {"address", client->address},
                       {"name", client->name},
                       {"connected", client->connected.load()},
                       {"records", client->records.load()},
                       {"flows", client->flows.load()},
                       {"up", client->up.load()},
                       {"down", client->down.load()},
                       {"filter", client->filter},
                       {"debugPath", client->debugPath}});
    }
    return out;
}

nlohmann::json MonitorServer::LinesJson(int client, std::uint64_t after) {
    nlohmann::json lines = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    // Starts at after, so an answer without lines leaves a polling caller where it was.
    std::uint64_t last = after;
    for (const Line& line : lines_) {
        if (line.seq <= after || (client != 0 && line.client != client)) continue;
        // Stops before last moves on, so the caller can continue from it. With 2500 lines kept
        // from number 1, after=0 yields 1 to 1000 and last 1000, and after=1000 yields the next
        // thousand.
        if (lines.size() >= kLinesPerAnswer) break;
        nlohmann::json item = line.data;
        item["seq"] = line.seq;
        item["client"] = line.client;
        item["kind"] = line.kind;
        lines.push_back(std::move(item));
        last = line.seq;
    }
    return {{"lines", std::move(lines)}, {"last", last}};
}

// Splits the line at white space and returns the answer as text, errors included, without
// printing.
std::string MonitorServer::Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "help" || verb.empty()) {
        return "commands: clients | filter ID KEY... | filter ID | debugpath ID DIR | quit";
    }
    if (verb == "clients") {
        std::string out;
        for (const nlohmann::json& c : ClientsJson()) {
            if (!out.empty()) out += "\n";
            out += std::to_string(c["id"].get<int>()) + " " +
                   (c["name"].get<std::string>().empty() ? "-" : c["name"].get<std::string>()) +
                   " " + c["address"].get<std::string>() +
                   (c["connected"].get<bool>() ? " connected" : " gone") + " records " +
                   std::to_string(c["records"].get<std::uint64_t>()) + " flows " +
                   std::to_string(c["flows"].get<std::uint64_t>());
        }
        return out.empty() ? "no hosts" : out;
    }
    if (verb == "filter" || verb == "debugpath") {
        int id = 0;
        // Extraction fails for a missing number, for text and for a value too large for int.
        if (!(in >> id)) return "error: " + verb + " needs a host number (see clients)";
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        bool sent = false;
        if (verb == "filter") {
            // Without any words keys stays empty, which SendFilter turns into clearing the filter.
            std::string keys;
            for (const std::string& word : words)
                keys += word + "\n";
            sent = SendFilter(id, keys);
        } else {
            // Words are split at spaces, so a folder name containing one counts as two and is
            // refused.
            if (words.size() != 1) return "error: debugpath needs one folder";
            sent = SendDebugPath(id, words[0]);
        }
        return sent ? "ok" : "error: no connected host " + std::to_string(id);
    }
    return "error: unknown command " + verb + " (help lists them)";
}

// Counts hosts that have already gone as well. Each line ends with a line feed, unlike the
// "clients" answer, which puts them only between lines.
std::string MonitorServer::Summary() {
    std::string out;
    for (const nlohmann::json& c : ClientsJson()) {
        out += "summary: host " + std::to_string(c["id"].get<int>()) + " \"" +
               c["name"].get<std::string>() + "\" " + c["address"].get<std::string>() + ": " +
               std::to_string(c["records"].get<std::uint64_t>()) + " records, " +
               std::to_string(c["flows"].get<std::uint64_t>()) + " flow reports\n";
    }
    return out.empty() ? "summary: no hosts\n" : out;
}

}  // namespace hostdev
