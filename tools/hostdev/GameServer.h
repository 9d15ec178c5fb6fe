#pragma once
// GameServer: the local game server for development and tests, written with the host's own frame
// codec (host/net).
//
// TCP (127.0.0.1:port), many clients at once: on accept it sends the challenge (MODULE_SYS /
// ACTION_SYNC, the challenge text in the session-id field); the client's reply must be
// MD5(challenge + handshake_sign_key) in lower-case hex, "," and the device id; a wrong reply is
// refused and the connection closed, a right one answered with ACTION_CONNECT_SUCCESS carrying a
// new session id. Heartbeats (ACTION_HEART) are answered with ACTION_HEART_CALLBACK; logout,
// offline, online and client error reports are recorded. Script messages go to two modules:
//   module 3 (echo):  every instruction comes back unchanged (module, action, body);
//   module 2 (login): action 2001 with a LoginRequest body (2001: token, platform) is answered
//                     with action 2002 and a body 2002 {1 status INT, 2 sessionId STRING,
//                     3 memberId INT}; status 1 for a non-empty token, else 0.
// All answers to one received frame leave together in one frame.
//
// HTTP (optional, 127.0.0.1:httpPort): POST /game takes one frame (length prefix included) and
// answers 200 with one frame holding the answers of the echo and login modules; and the control
// channel (POST /control with one command line as the body; GET /status). The same command lines
// are read from standard input. Commands (CLIENT is a client number from /status, or "all"):
//   close CLIENT                   close the connection(s)
//   announce CLIENT [close]        send ACTION_SERVER_NET_DISCONNECT (then close)
//   heartbeat on|off               answer heartbeats or not
//   delay MS                       hold every answer MS milliseconds (0: none)
//   damage CLIENT empty|badtag|split|huge|slow MS|cut|stall
//                                  empty: a length prefix of 4; badtag: a frame whose tag is 3;
//                                  split: a valid frame (module 3, action 99) whose length prefix
//                                  arrives in two pieces; huge: a prefix announcing 2 GiB;
//                                  slow: that frame's body MS ms after its prefix; cut: its
//                                  prefix and half its body, then the connection is closed;
//                                  stall: its prefix and half its body, and nothing more
//   push CLIENT MODULE ACTION      send an instruction without message
//   http status CODE | http delay MS | http repeat N | http oversize [chunked] | http ok
//                                  HTTP answers: a fixed status, a delay, each answer N times,
//                                  a body of 16 MiB + 1 KiB (declared, or chunked without a
//                                  declared length)
//   status                         the clients and the recorded events as JSON
//
// Thread safe: the accept thread, one reader thread per client, the HTTP server's threads and the
// command caller share the client table under one mutex; each client's writes are serialised.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {
class InstructData;
}

namespace hostdev {

class GameServer {
public:
    static constexpr int kEchoModule = 3;
    static constexpr int kLoginModule = 2;
    static constexpr int kLoginAction = 2001;
    static constexpr int kLoginAnswer = 2002;

    GameServer();
    ~GameServer();

    // Binds 127.0.0.1:port (0: any free port) and, when httpPort is given (>= 0), the HTTP port.
    bool Listen(int port, int httpPort, std::string* error);
    int port() const { return port_; }
    int httpPort() const { return httpPort_; }
    // Serves until Stop(); returns when everything has ended.
    void Serve();
    void Stop();

    // Runs one command line; the answer text ("ok", JSON for status, or an error).
    std::string Command(const std::string& line);

    struct Client;

private:
    void AcceptLoop();
    void ClientLoop(std::shared_ptr<Client> client);
    void HandleFrame(const std::shared_ptr<Client>& client, std::vector<std::uint8_t> frame);
    // The answers of the echo and login modules to one instruction: `in` as ParseHeaderAndBody
    // read it (`parsed`: its body too), `raw` its bytes.
    void Answer(const host::InstructData& in, bool parsed, const std::vector<std::uint8_t>& raw,
                std::vector<std::vector<std::uint8_t>>& out, int clientId);
    std::vector<std::uint8_t> HandleHttp(const std::string& body, int* status);
    std::vector<std::shared_ptr<Client>> Select(const std::string& which);
    void Record(std::string event);
    std::string Status();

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
    std::vector<std::string> events_;
    int nextClient_ = 1;

    std::atomic<bool> answerHeart_{true};
    std::atomic<int> delayMs_{0};
    std::atomic<int> httpStatus_{200};
    std::atomic<int> httpDelayMs_{0};
    std::atomic<int> httpRepeat_{1};
    std::atomic<int> httpOversize_{0};  // 0 off, 1 declared length, 2 chunked
};

}  // namespace hostdev
