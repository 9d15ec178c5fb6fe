// hostdev game: the local game server (see GameServer.h for what it speaks).

#include <poll.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "GameServer.h"
#include "Options.h"
#include "ServerSupport.h"

namespace hostdev {

// The same command list holds for standard input and for POST /control, because both end in
// GameServer::Command.
void PrintGameHelp() {
    std::cout << R"(hostdev game --port P [--http-port Q] [--settings FILE]

The local game server: the host's TCP frame protocol with the challenge handshake (signed with
handshake_sign_key of the settings), heartbeats, an echo module (3) and a login module (2:
action 2001 with a LoginRequest, answered by action 2002 {status, sessionId, memberId}), and,
with --http-port, the HTTP frame endpoint POST /game. Many clients at once. Port 0 picks a free
port. Prints "listening on 127.0.0.1:PORT" first and, with --http-port,
"http listening on 127.0.0.1:PORT" second.

Control commands, one per line on standard input or as the body of POST /control on the HTTP
port (GET /status shows the clients and the recorded events as JSON). CLIENT is a client number
or "all":
  close CLIENT                       close the connection(s)
  announce CLIENT [close]            send ACTION_SERVER_NET_DISCONNECT (then close)
  heartbeat on|off                   answer heartbeats or not
  delay MS                           hold every TCP answer MS milliseconds
  damage CLIENT empty|badtag|split|huge
                                     send a damaged frame (an empty frame, a wrong tag, a length
                                     prefix in two pieces, a prefix announcing 2 GiB)
  push CLIENT MODULE ACTION          send an instruction without message
  http status CODE | http delay MS | http repeat N | http ok
                                     how POST /game answers
  status                             the clients and events as JSON
)";
}

// Gives 2 for a wrong command line, 1 when the settings or the listening fail, and 0 otherwise.
// The server is run through three callbacks: the first binds, prints the ports and starts the
// input thread, the second serves until stopped, and the third stops.
int RunGame(const std::vector<std::string>& args) {
    Options options("game", {"--port", "--http-port", "--settings"});
    if (!options.Parse(args)) return 2;
    if (options.help()) {
        PrintGameHelp();
        return 0;
    }
    std::optional<int> port, httpPortOption;
    if (!options.Port("--port", port) || !options.Port("--http-port", httpPortOption)) return 2;
    // -1 means no HTTP port at all, while 0 asks for any free one; Listen() and the printing below
    // both test for >= 0.
    const int httpPort = httpPortOption.value_or(-1);
    const std::string settingsFile = options.Get("--settings");
    if (!port) {
        options.Fail("--port is required");
        return 2;
    }
    if (!LoadSettings(settingsFile)) return 1;

    GameServer server;
    // The flag, the thread and the server are captured by reference, so they live outside the
    // callbacks, and the thread is joined before this function returns.
    std::atomic<bool> done{false};
    std::thread input;
    const bool ok = ServeUntilSignal(
        [&] {
            std::string error;
            if (!server.Listen(*port, httpPort, &error)) {
                std::cerr << "hostdev game: " << error << "\n";
                return false;
            }
            // The port is asked from the server, since a requested 0 becomes a real number only by
            // binding. std::endl flushes, so a program that reads this line through a pipe gets it
            // at once.
            std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
            if (server.httpPort() >= 0)
                std::cout << "http listening on 127.0.0.1:" << server.httpPort() << std::endl;
            // Command lines from standard input, polled so that the thread ends with the server.
            input = std::thread([&] {
                std::string line;
                while (!done.load()) {
                    pollfd p{0, POLLIN, 0};
                    // The 200 ms timeout brings an idle thread back to the test of `done`; waiting
                    // in getline() alone would leave it blocked after the server has ended.
                    const int n = ::poll(&p, 1, 200);
                    if (n <= 0) continue;
                    if (!std::getline(std::cin, line)) break;  // end of input: keep serving
                    if (line.empty()) continue;
                    if (line == "quit") {
                        // Stop() makes Serve() return; this thread only leaves its loop and is
                        // joined by the main one.
                        server.Stop();
                        break;
                    }
                    std::cout << server.Command(line) << std::endl;
                }
            });
            return true;
        },
        [&] {
            server.Serve();
            return true;
        },
        [&] { server.Stop(); });
    // The flag must be set before the join, or an idle input thread would poll on and the join
    // would never end. After a failed Listen() no thread was started, hence the joinable() test.
    done.store(true);
    if (input.joinable()) input.join();
    return ok ? 0 : 1;
}

}  // namespace hostdev
