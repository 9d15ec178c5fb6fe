/*
 * Plays the server side of a framed TCP protocol, with an optional HTTP endpoint for the same
 * frames and text commands that change its behaviour or send broken data. Listen binds the ports,
 * and Serve then starts one thread that accepts connections, which in turn starts a reader thread
 * per client. A reader cuts the stream into frames, splits them into instructions, demands the
 * handshake first and collects the answers; the HTTP path shares the splitting and Answer but has
 * no handshake. The client table, the reader list and the event list are guarded by mutex_, while
 * the switches set by Command are atomics read at each use.
 */
#include "GameServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/config/Settings.h"
#include "host/net/protocol/DefMessage.h"
#include "host/net/protocol/InstructData.h"
#include "host/net/protocol/IoBuffer.h"
#include "host/net/protocol/LoginRequest.h"
#include "host/net/protocol/MessageMgr.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/WireFormat.h"
#include "host/util/Md5Util.h"

namespace hostdev {

using Bytes = std::vector<std::uint8_t>;
using host::NetConstants;

// One TCP connection, held by the client table, by its reader thread and, for a short time, by
// commands that write to it. The socket is closed only when the last holder lets go, so its number
// cannot be reused for another connection while somebody may still write to it.
struct GameServer::Client {
    int id = 0;
    int fd = -1;
    std::string challenge;
    std::string session;
    // Set after `session` has been filled in, so a thread that sees true may read the session
    // text.
    std::atomic<bool> verified{false};
    std::atomic<bool> open{true};
    // Keeps the bytes of two writers apart, for example an answer of the reader thread and a
    // pushed instruction from a command.
    std::mutex writeMutex;

    ~Client() {
        if (fd >= 0) ::close(fd);
    }
    // Uses shutdown() and not close(): this wakes a reader blocked in recv() and leaves the
    // descriptor valid. The exchange makes further calls do nothing.
    void Close() {
        if (open.exchange(false)) ::shutdown(fd, SHUT_RDWR);
    }
    // send() may take only a part, so the loop goes on until all bytes are out. MSG_NOSIGNAL turns
    // a lost peer into an error return; without it SIGPIPE would end the process.
    bool Write(const std::uint8_t* data, size_t size) {
        std::lock_guard lock(writeMutex);
        size_t sent = 0;
        while (sent < size) {
            const ssize_t r = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (r <= 0) {
                if (r < 0 && errno == EINTR) continue;
                return false;
            }
            sent += static_cast<size_t>(r);
        }
        return true;
    }
    bool Write(const Bytes& b) { return Write(b.data(), b.size()); }
};

// The thread is started by Serve(), after Listen() has set the routes and bound the port.
struct GameServer::Http {
    httplib::Server server;
    std::thread thread;
};

namespace {

// Copies just the first Length() bytes, not the whole storage of the buffer.
Bytes Content(const host::IoBuffer& io) {
    return Bytes(io.DataBuffer().begin(), io.DataBuffer().begin() + io.Length());
}

// A frame of raw instructions (each complete with its own length), written with the host's
// buffer in the protocol's layout.
Bytes Frame(const std::vector<Bytes>& instructions, int seq = 0, std::uint8_t tag = 2) {
    host::IoBuffer io(50);
    io.PutInt32(0);
    io.Put(tag);
    io.PutInt32(12);
    io.PutVarint(seq);
    io.PutVarint(0);
    io.PutVarint(0);
    // The number of instructions is a single byte, so callers must pass at most 255; Frames() and
    // HandleHttp() see to that.
    io.Put(static_cast<std::uint8_t>(instructions.size()));
    for (const auto& i : instructions)
        io.PutBytes(i.data(), static_cast<int>(i.size()));
    // The total is known only now and replaces the zero written first. It counts its own four
    // bytes, which is why ClientLoop subtracts 4 before it reads the rest.
    const int length = io.Length();
    io.Position(0);
    io.PutInt32(length);
    return Content(io);
}

// Frames of at most 255 instructions each.
std::vector<Bytes> Frames(const std::vector<Bytes>& instructions) {
    std::vector<Bytes> frames;
    // 600 instructions become frames of 255, 255 and 90; an empty list gives no frame.
    for (size_t begin = 0; begin < instructions.size(); begin += 255) {
        const size_t end = std::min(instructions.size(), begin + 255);
        frames.push_back(Frame({instructions.begin() + static_cast<long>(begin),
                                instructions.begin() + static_cast<long>(end)}));
    }
    return frames;
}

// The session field also carries the challenge and, in the client's reply, its digest. Without a
// message the instruction has only its header.
Bytes Instruction(std::uint8_t model, std::int16_t action, const std::string& session,
                  host::MessagePtr message = nullptr) {
    host::InstructData i;
    i.model = model;
    i.action = action;
    i.sessionid = session;
    i.message = std::move(message);
    return Content(i.Gen());
}

std::string RandomText(size_t n) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, because the accept thread and the readers both call this and a
    // shared one would need a lock.
    thread_local std::mt19937 rng(std::random_device{}());
    // The bounds are inclusive: 0 to 35 covers the 36 characters and leaves out the closing NUL of
    // the array.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string s;
    for (size_t k = 0; k < n; ++k)
        s += digits[pick(rng)];
    return s;
}

// recv() may return less than asked, so the loop collects exactly n bytes. An end of the stream or
// an error gives false, even when a part has already arrived.
bool ReadFull(int fd, std::uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Splits a frame (without its length prefix) into its raw instructions; false when damaged.
bool SplitFrame(const Bytes& frame, int* seq, std::vector<Bytes>* out) {
    host::IoBuffer io(-1);
    io.PutData(frame, 0);
    // Frame() writes 2 as the tag by default; other values count as damage.
    if (io.Get() != 2) return false;
    io.GetInt32();
    *seq = io.GetVarint();
    io.GetVarint();
    io.GetVarint();
    const int count = io.Get();
    // One test after all header reads is enough, because nothing has been used from them before
    // this point.
    if (io.Failed()) return false;
    int pos = io.Position();
    for (int k = 0; k < count; ++k) {
        if (pos + 2 > static_cast<int>(frame.size())) return false;
        // Each instruction starts with its length in two bytes, high byte first, and counts them:
        // 01 04 means 260 bytes in total. A length under 2 is refused, since 0 would leave `pos`
        // where it is and an instruction cannot be shorter than its own length field.
        const int len = (frame[pos] << 8) | frame[pos + 1];
        if (len < 2 || pos + len > static_cast<int>(frame.size())) return false;
        out->emplace_back(frame.begin() + pos, frame.begin() + pos + len);
        pos += len;
    }
    return true;
}

// The header of a raw instruction, and its body when the schema is known (true then). A body
// the server has no schema for (script messages) still leaves a usable header (module, action).
bool ParseHeaderAndBody(const Bytes& raw, host::InstructData* out) {
    host::IoBuffer io(-1);
    io.PutData(raw, 0);
    if (out->Parse(io) && !io.Failed()) return true;
    // The failed attempt has moved the first buffer's read position, so the header is read again
    // from a fresh one. The two length bytes are skipped, and then module and action follow.
    host::IoBuffer header(-1);
    header.PutData(raw, 0);
    header.GetInt16();
    out->model = header.Get();
    out->action = header.GetInt16();
    return false;
}

void RegisterSchemas() {
    auto& mgr = host::MessageMgr::Instance();
    mgr.AddProtocol<host::LoginRequest>();
    // The message table is one instance for the whole process, so a second GameServer must not add
    // the same schema again.
    if (!mgr.Has(GameServer::kLoginAnswer)) {
        auto info = std::make_shared<host::MessageInfo>();
        info->msgId = GameServer::kLoginAnswer;
        info->version = 1;
        info->name = "LoginAnswer";
        mgr.AddMessageInfo(info);
        auto field = [&](const char* name, int index, int tag) {
            host::MessageFieldInfo f;
            f.name = name;
            f.index = index;
            f.fieldTag = tag;
            mgr.AddMessageFieldInfo(GameServer::kLoginAnswer, f);
        };
        // The names and types have to match the Set() calls in Answer(), which fills these three
        // fields.
        field("status", 1, host::WireFormat::INT);
        field("sessionId", 2, host::WireFormat::STRING);
        field("memberId", 3, host::WireFormat::INT);
    }
}

}  // namespace

GameServer::GameServer() : http_(std::make_unique<Http>()) {
    RegisterSchemas();
}

// Works after Serve() has returned as well as when it never ran, hence the joinable() tests. The
// listening socket is closed last, because the accept thread polls it.
GameServer::~GameServer() {
    Stop();
    if (acceptThread_.joinable()) acceptThread_.join();
    if (http_->thread.joinable()) http_->thread.join();
    for (auto& t : readers_) {
        if (t.joinable()) t.join();
    }
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Only binds and sets up; the kernel queues early TCP connections until Serve() accepts them. An
// HTTP port below 0 leaves the HTTP side out.
bool GameServer::Listen(int port, int httpPort, std::string* error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 128) != 0) {
        if (error)
            *error = std::string("cannot listen on port ") + std::to_string(port) + ": " +
                     std::strerror(errno);
        return false;
    }
    // Reads the address back, because after a request for port 0 only the kernel knows which port
    // was chosen.
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);

    if (httpPort >= 0) {
        auto& server = http_->server;
        server.Post("/game", [this](const httplib::Request& req, httplib::Response& res) {
            // Tested before HandleHttp(), so the status, delay and repeat settings have no effect
            // while this is on. 1 sends the body with its length announced, 2 sends it in chunks.
            if (const int oversize = httpOversize_.load(); oversize != 0) {
                Record("http oversize");
                // A frame header followed by padding past the client's 16 MiB cap.
                auto body = std::make_shared<std::string>(16 * 1024 * 1024 + 1024, '\0');
                (*body)[4] = 2;
                if (oversize == 1) {
                    res.set_content(*body, "application/octet-stream");
                } else {
                    // The lambda holds a share of the body, which must live on after the handler
                    // has returned.
                    res.set_chunked_content_provider(
                        "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                            if (offset >= body->size()) {
                                sink.done();
                                return true;
                            }
                            const size_t n = std::min<size_t>(64 * 1024, body->size() - offset);
                            return sink.write(body->data() + offset, n);
                        });
                }
                return;
            }
            int status = 200;
            Bytes answer = HandleHttp(req.body, &status);
            res.status = status;
            // Any other status goes out without a frame.
            if (status == 200)
                res.set_content(std::string(answer.begin(), answer.end()),
                                "application/octet-stream");
        });
        server.Post("/control", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(Command(req.body), "text/plain");
        });
        server.Get("/status", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(Status(), "application/json");
        });
        httpPort_ = httpPort == 0 ? server.bind_to_any_port("127.0.0.1")
                                  : (server.bind_to_port("127.0.0.1", httpPort) ? httpPort : -1);
        if (httpPort_ < 0) {
            if (error) *error = "cannot listen on HTTP port " + std::to_string(httpPort);
            return false;
        }
    }
    return true;
}

// Blocks until Stop() is called. The accept thread is joined first, so that no reader can be added
// while the list is taken over below.
void GameServer::Serve() {
    if (httpPort_ >= 0) http_->thread = std::thread([this] { http_->server.listen_after_bind(); });
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    acceptThread_.join();
    if (http_->thread.joinable()) http_->thread.join();
    // The readers are moved out under the lock but joined without it: each one takes mutex_ on its
    // way out to record the disconnect and leave the table, so joining under the lock would
    // deadlock.
    std::vector<std::thread> readers;
    {
        std::lock_guard lock(mutex_);
        readers.swap(readers_);
    }
    for (auto& t : readers)
        t.join();
}

void GameServer::Stop() {
    // Only the first call acts, so the destructor may call this again after a command or a signal
    // has done so.
    if (stopping_.exchange(true)) return;
    http_->server.stop();
    std::lock_guard lock(mutex_);
    // Close() does not take mutex_, so calling it under the lock is fine; the readers wake up and
    // remove themselves from the table.
    for (auto& [id, client] : clients_)
        client->Close();
}

void GameServer::AcceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms timeout lets the loop notice the stop flag even when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Switches off the joining of small writes, so short frames, and the deliberate pieces of
        // the "damage" command, leave without waiting for an acknowledgement.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->challenge = RandomText(16);
        {
            // The number, the table entry and the reader appear under one lock, so a client in the
            // table always has its number and its thread. Record() below takes the same lock and
            // has to stay outside.
            std::lock_guard lock(mutex_);
            client->id = nextClient_++;
            clients_[client->id] = client;
            readers_.emplace_back([this, client] { ClientLoop(client); });
        }
        Record("connect " + std::to_string(client->id));
        // The challenge goes out in the session field, and the client has to answer with a digest
        // made from it.
        client->Write(Frame(
            {Instruction(NetConstants::MODULE_SYS, NetConstants::ACTION_SYNC, client->challenge)}));
    }
}

// Takes the pointer by value, so the client stays alive here even after it has left the table.
void GameServer::ClientLoop(std::shared_ptr<Client> client) {
    for (;;) {
        std::uint8_t prefix[4];
        if (!ReadFull(client->fd, prefix, 4)) break;
        // High byte first: 00 00 01 00 is a frame of 256 bytes, of which 252 are still to be read.
        const std::uint32_t length = (std::uint32_t(prefix[0]) << 24) |
                                     (std::uint32_t(prefix[1]) << 16) |
                                     (std::uint32_t(prefix[2]) << 8) | prefix[3];
        // The length counts its own prefix, so 4 or less has no content. The upper bound keeps a
        // wild prefix from causing an allocation of up to 4 GiB; exactly 16 MiB is still accepted.
        if (length <= 4 || length > 16 * 1024 * 1024) {
            Record("bad frame " + std::to_string(client->id));
            break;
        }
        Bytes frame(length - 4);
        if (!ReadFull(client->fd, frame.data(), frame.size())) break;
        HandleFrame(client, std::move(frame));
        // The frame just handled may have closed the connection by a refused handshake, or a
        // command may have done so meanwhile.
        if (!client->open.load()) break;
    }
    client->Close();
    // Must come before the lock below, because Record() takes mutex_ itself.
    Record("disconnect " + std::to_string(client->id));
    std::lock_guard lock(mutex_);
    clients_.erase(client->id);
}

// A damaged frame is recorded and dropped but the connection stays open: its length prefix has
// been honoured, so the next frame starts at the right byte.
void GameServer::HandleFrame(const std::shared_ptr<Client>& client, Bytes frame) {
    int seq = 0;
    std::vector<Bytes> raws;
    if (!SplitFrame(frame, &seq, &raws)) {
        Record("damaged frame " + std::to_string(client->id));
        return;
    }
    const std::string who = std::to_string(client->id);
    Record("frame " + who + " " + std::to_string(seq) + " " + std::to_string(raws.size()));
    std::vector<Bytes> answers;
    for (const auto& raw : raws) {
        host::InstructData in;
        const bool parsed = ParseHeaderAndBody(raw, &in);
        // Before the handshake only the sync instruction counts; anything else is recorded and
        // left unanswered, and the connection stays open.
        if (!client->verified.load()) {
            if (in.model == NetConstants::MODULE_SYS && in.action == NetConstants::ACTION_SYNC) {
                const std::string expected = host::Md5Util::GetFromString(
                    client->challenge + host::Settings::Instance().keys.handshake_sign_key);
                // The digest is the part before the first comma. Without a comma find() gives
                // npos, and the whole text is compared.
                const std::string reply = in.sessionid.substr(0, in.sessionid.find(','));
                if (reply != expected) {
                    Record("handshake refused " + who);
                    // Returning here also drops the rest of the frame; ClientLoop then sees the
                    // closed flag and ends.
                    client->Close();
                    return;
                }
                // The session has to be written before `verified` is set, since Status() reads it
                // on other threads once the flag is true. Further instructions in the same frame
                // already count as verified.
                client->session = "s" + who + "-" + RandomText(8);
                client->verified.store(true);
                Record("handshake ok " + who);
                answers.push_back(Instruction(NetConstants::MODULE_SYS,
                                              NetConstants::ACTION_CONNECT_SUCCESS,
                                              client->session));
            } else {
                Record("before handshake " + who);
            }
            continue;
        }
        if (in.model == NetConstants::MODULE_SYS) {
            switch (in.action) {
                case NetConstants::ACTION_HEART:
                    // Recorded even when heartbeats are switched off, so the events still show
                    // that the client sent one.
                    Record("heart " + who);
                    if (answerHeart_.load())
                        answers.push_back(Instruction(NetConstants::MODULE_SYS,
                                                      NetConstants::ACTION_HEART_CALLBACK,
                                                      client->session));
                    break;
                case NetConstants::ACTION_LOGOUT:
                    Record("logout " + who);
                    break;
                case NetConstants::ACTION_OFFLINE:
                    Record("offline " + who);
                    break;
                case NetConstants::ACTION_ONLINE:
                    Record("online " + who);
                    break;
                case NetConstants::ACTION_CLIENT_THROW_LOG: {
                    // A body that is missing or of another type gives null, and the event then has
                    // an empty text.
                    auto* notice = dynamic_cast<host::NoticeMssage*>(in.message.get());
                    Record("error " + who + " " + (notice ? notice->description : std::string()));
                    break;
                }
                default:
                    Record("sys " + who + " " + std::to_string(in.action));
                    break;
            }
            continue;
        }
        Answer(in, parsed, raw, answers, client->id);
    }
    if (answers.empty()) return;
    // Sleeps on this client's reader thread: its next frames wait too, while other clients are not
    // held up.
    if (const int delay = delayMs_.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    for (const auto& f : Frames(answers))
        client->Write(f);
}

// Used by TCP, after the handshake, and by HTTP, which passes client 0. It only appends to `out`;
// sending is left to the caller. An instruction that fits no branch is recorded and gets no
// answer.
void GameServer::Answer(const host::InstructData& in, bool parsed, const Bytes& raw,
                        std::vector<Bytes>& out, int clientId) {
    const int model = in.model;
    const int action = in.action;
    if (model == kEchoModule) {
        Record("echo " + std::to_string(clientId) + " " + std::to_string(action));
        // The raw bytes are returned as they came, so the echo also works for messages without a
        // known schema.
        out.push_back(raw);
        return;
    }
    if (model == kLoginModule && action == kLoginAction) {
        // A login succeeds with any token that is not empty. Client 3 gets member 10003, a login
        // over HTTP gets 10000, and a failed one gets status 0 and member 0.
        auto* login = parsed ? dynamic_cast<host::LoginRequest*>(in.message.get()) : nullptr;
        const bool ok = login != nullptr && !login->token.empty();
        auto answer = std::make_shared<host::DefMessage>(kLoginAnswer, 1);
        answer->Set("status", std::int32_t(ok ? 1 : 0));
        answer->Set("sessionId", in.sessionid);
        answer->Set("memberId", std::int32_t(ok ? 10000 + clientId : 0));
        Record("login " + std::to_string(clientId) + " " + (ok ? login->token : std::string()));
        out.push_back(Instruction(kLoginModule, kLoginAnswer, in.sessionid, answer));
        return;
    }
    Record("unrouted " + std::to_string(clientId) + " " + std::to_string(model) + "-" +
           std::to_string(action));
}

Bytes GameServer::HandleHttp(const std::string& body, int* status) {
    // The delay comes before the status is read, so a status changed during the wait applies to
    // this request too.
    if (const int delay = httpDelayMs_.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    *status = httpStatus_.load();
    if (*status != 200) return {};
    Bytes bytes(body.begin(), body.end());
    int seq = 0;
    std::vector<Bytes> raws;
    // The size of the HTTP body already bounds the frame, so the four prefix bytes are skipped.
    // The size test must stand first, because begin() + 4 is invalid for a shorter body.
    if (bytes.size() < 4 || !SplitFrame(Bytes(bytes.begin() + 4, bytes.end()), &seq, &raws)) {
        *status = 400;
        return {};
    }
    Record("http frame " + std::to_string(seq) + " " + std::to_string(raws.size()));
    std::vector<Bytes> answers;
    // A repeat of 0 counts as 1. Each instruction is answered that many times in a row before the
    // next one.
    const int repeat = std::max(1, httpRepeat_.load());
    for (const auto& raw : raws) {
        host::InstructData in;
        const bool parsed = ParseHeaderAndBody(raw, &in);
        for (int k = 0; k < repeat; ++k)
            Answer(in, parsed, raw, answers, 0);
    }
    // Keeps the single count byte from overflowing: 3 instructions repeated 100 times give 300
    // answers, of which 255 are sent. With no answer at all the client still gets a frame, holding
    // zero instructions.
    answers.resize(std::min<size_t>(answers.size(), 255));
    return Frame(answers);
}

// Returns shared pointers, so the caller can write and sleep without holding mutex_. Numbers are
// compared as text, so "03" does not match client 3, and a name that matches nobody gives an empty
// list.
std::vector<std::shared_ptr<GameServer::Client>> GameServer::Select(const std::string& which) {
    std::vector<std::shared_ptr<Client>> out;
    std::lock_guard lock(mutex_);
    for (auto& [id, client] : clients_) {
        if (which == "all" || which == std::to_string(id)) out.push_back(client);
    }
    return out;
}

// Takes mutex_ itself, so it must not be called while that lock is held.
void GameServer::Record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::string GameServer::Status() {
    nlohmann::json j;
    j["clients"] = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (auto& [id, client] : clients_) {
        // The session is shown only after the handshake; before that the reader thread may be
        // writing it.
        j["clients"].push_back({{"id", id},
                                {"verified", client->verified.load()},
                                {"session", client->verified.load() ? client->session : ""}});
    }
    j["events"] = events_;
    return j.dump();
}

// Called from the input thread and from HTTP pool threads, possibly at the same time. The settings
// are atomics and clients are reached through Select(), so no lock is held across a command. Words
// beyond the expected ones are ignored.
std::string GameServer::Command(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // The whole word must be a number: for "12x" stoi() uses 2 of 3 characters, which gives false.
    // An empty word or a value too large for an int throws, and that gives false as well.
    auto toInt = [](const std::string& s, int* v) {
        try {
            size_t used = 0;
            *v = std::stoi(s, &used);
            return used == s.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    if (cmd == "status") return Status();
    if (cmd == "close") {
        std::string which;
        in >> which;
        for (auto& c : Select(which))
            c->Close();
        return "ok";
    }
    if (cmd == "announce") {
        std::string which, then;
        in >> which >> then;
        for (auto& c : Select(which)) {
            // Written before the close, since shutdown() still lets data that is already queued go
            // out.
            c->Write(Frame({Instruction(NetConstants::MODULE_SYS,
                                        NetConstants::ACTION_SERVER_NET_DISCONNECT, c->session)}));
            if (then == "close") c->Close();
        }
        return "ok";
    }
    if (cmd == "heartbeat") {
        std::string v;
        in >> v;
        if (v != "on" && v != "off") return "error: heartbeat on|off";
        answerHeart_.store(v == "on");
        return "ok";
    }
    if (cmd == "delay") {
        std::string v;
        int ms = 0;
        in >> v;
        if (!toInt(v, &ms) || ms < 0) return "error: delay MS";
        delayMs_.store(ms);
        return "ok";
    }
    if (cmd == "damage") {
        std::string which, kind;
        in >> which >> kind;
        // The wait is read and checked before the loop, so a bad number sends nothing to any
        // client.
        int ms = 0;
        if (kind == "slow") {
            std::string v;
            in >> v;
            if (!toInt(v, &ms) || ms < 0) return "error: damage CLIENT slow MS";
        }
        for (auto& c : Select(which)) {
            if (kind == "empty") {
                // The length counts its own four bytes, so a frame of 4 is a bare prefix with
                // nothing behind it.
                const std::uint8_t prefix[4] = {0, 0, 0, 4};
                c->Write(prefix, 4);
            } else if (kind == "badtag") {
                c->Write(Frame({Instruction(kEchoModule, 99, c->session)}, 0, 3));
            } else if (kind == "split") {
                // Cuts inside the length prefix: two bytes, a pause of 100 ms, the other two, a
                // pause of 50 ms, and then the content. The frame itself is valid, so only its
                // arrival is unusual.
                const Bytes f = Frame({Instruction(kEchoModule, 99, c->session)});
                c->Write(f.data(), 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                c->Write(f.data() + 2, 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                c->Write(f.data() + 4, f.size() - 4);
            } else if (kind == "huge") {
                // Announces 2147483647 bytes, the largest signed 32-bit number, and sends none of
                // them.
                const std::uint8_t prefix[4] = {0x7F, 0xFF, 0xFF, 0xFF};
                c->Write(prefix, 4);
            } else if (kind == "slow" || kind == "cut" || kind == "stall") {
                const Bytes f = Frame({Instruction(kEchoModule, 99, c->session)});
                // "slow" sends the whole prefix, waits and then sends the rest. "cut" and "stall"
                // send the prefix and half of the content, so of a 40-byte frame 22 bytes go out;
                // "cut" then closes, while "stall" leaves the connection open and the frame
                // unfinished.
                const size_t first = kind == "slow" ? 4 : 4 + (f.size() - 4) / 2;
                c->Write(f.data(), first);
                if (kind == "cut") {
                    c->Close();
                } else if (kind == "slow") {
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    c->Write(f.data() + first, f.size() - first);
                }
            } else {
                return "error: damage CLIENT empty|badtag|split|huge|slow MS|cut|stall";
            }
        }
        return "ok";
    }
    if (cmd == "push") {
        std::string which, m, a;
        int model = 0, action = 0;
        in >> which >> m >> a;
        // Both numbers are checked before a client is picked, so a bad line sends nothing.
        if (!toInt(m, &model) || !toInt(a, &action)) return "error: push CLIENT MODULE ACTION";
        for (auto& c : Select(which))
            c->Write(Frame({Instruction(static_cast<std::uint8_t>(model),
                                        static_cast<std::int16_t>(action), c->session)}));
        return "ok";
    }
    if (cmd == "http") {
        std::string what, v;
        int n = 0;
        in >> what >> v;
        // Puts all four HTTP settings back to normal. This and "oversize" are handled before the
        // number is parsed, because they take none.
        if (what == "ok") {
            httpStatus_.store(200);
            httpDelayMs_.store(0);
            httpRepeat_.store(1);
            httpOversize_.store(0);
            return "ok";
        }
        if (what == "oversize") {
            if (!v.empty() && v != "chunked") return "error: http oversize [chunked]";
            httpOversize_.store(v.empty() ? 1 : 2);
            return "ok";
        }
        // The remaining settings share this check, and an unknown name with a valid number falls
        // through to the same message below.
        if (!toInt(v, &n) || n < 0)
            return "error: http status CODE | delay MS | repeat N | oversize [chunked] | ok";
        if (what == "status") {
            httpStatus_.store(n);
        } else if (what == "delay") {
            httpDelayMs_.store(n);
        } else if (what == "repeat") {
            httpRepeat_.store(n);
        } else {
            return "error: http status CODE | delay MS | repeat N | oversize [chunked] | ok";
        }
        return "ok";
    }
    return "error: unknown command " + cmd;
}

}  // namespace hostdev
