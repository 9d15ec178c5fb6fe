// hostdev monitor: the developers' log monitor (see MonitorServer.h for what it speaks).

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "MonitorServer.h"
#include "Options.h"
#include "ServerSupport.h"

namespace hostdev {

// Turns the monitor's command line into a MonitorOptions, runs a MonitorServer with it and passes
// console commands on to it. RunMonitor returns 2 for options it cannot use, 0 after the help text
// or a completed run, and 1 when serving fails. ServeUntilSignal gets three callbacks that start,
// serve and stop the server. A second thread, begun only once Listen has succeeded, reads standard
// input; it shares the server and the done flag with RunMonitor, which joins it before either goes
// out of scope.
void PrintMonitorHelp() {
    std::cout << R"(hostdev monitor [--port P] [--bind ADDR] [--http-port Q] [--filter KEY]...
                [--debug-path DIR] [--json]

The log monitor: hosts connect to it over TCP (the host's log monitor protocol: frames of a
4-byte little-endian length and a JSON message) and it shows, for each host, its address, the
name it sets ("LogClientName"), every log record ("Log": time, level, tag and text, coloured by
level on a terminal) and its traffic ("Flow"). Many hosts at once; one that sends a frame out of
bounds (above 256 MiB) is dropped, a text that is not a message is shown as an error.
Prints "listening on ADDR:PORT" first and, with --http-port, "http listening on 127.0.0.1:Q"
second. On quit or SIGTERM it prints one summary line per host (name, records, flow reports).

Options:
  --port P          the TCP port for hosts (default 7001, the desktop host's default; 0 picks a
                    free one)
  --bind ADDR       the IPv4 address to listen on for hosts (default 127.0.0.1)
  --http-port Q     serve the web page at http://127.0.0.1:Q/ (0 picks a free port): the hosts,
                    their live lines with a text search, flow figures, filter and debug-path
                    forms, over a JSON API (GET /api/clients, GET /api/lines?client=ID&after=N,
                    POST /api/clients/ID/filter {"keys"}, POST /api/clients/ID/debugpath
                    {"debugPath"}; control requests need Content-Type: application/json and a
                    loopback Host, cross-origin requests are refused)
  --filter KEY      send this filter key to every host as it connects (repeatable): the host
                    drops log lines that begin with a key
  --debug-path DIR  send this folder (made absolute) to every host as it connects: the host puts
                    it first in its search paths and loads loose files from it
  --json            print one JSON object per line instead of text

Console commands, one per line on standard input (ID is a host number from "clients"):
  clients               the hosts with their address, name, records and flow reports
  filter ID KEY...      replace the host's filter keys
  filter ID             clear the host's filter (sends a single line feed)
  debugpath ID DIR      send a debug path (made absolute)
  help                  list the commands
  quit                  print the summary and stop
)";
}

int RunMonitor(const std::vector<std::string>& args) {
    Options options("monitor", {"--port", "--bind", "--http-port", "--filter", "--debug-path"},
                    {"--json"});
    if (!options.Parse(args)) return 2;
    if (options.help()) {
        PrintMonitorHelp();
        return 0;
    }
    std::optional<int> port, httpPort;
    if (!options.Port("--port", port) || !options.Port("--http-port", httpPort)) return 2;
    MonitorOptions config;
    config.port = port.value_or(7001);
    // An absent option is kept apart from 0, which asks for a free port; -1 therefore stands for
    // no web page, and the start callback below tests for it.
    config.httpPort = httpPort.value_or(-1);
    if (!options.Get("--bind").empty()) config.bind = options.Get("--bind");
    config.filters = options.GetAll("--filter");
    if (!options.Get("--debug-path").empty()) {
        std::error_code ec;
        // A relative folder is taken from the monitor's own working directory: in /work,
        // ../res/./a becomes /work/../res/./a and then, normalised, /res/a. Both steps work on the
        // text of the path, so the folder need not exist and links are not resolved.
        const auto absolute = std::filesystem::absolute(options.Get("--debug-path"), ec);
        if (ec) {
            options.Fail("--debug-path cannot be made absolute");
            return 2;
        }
        config.debugPath = absolute.lexically_normal().string();
    }
    config.json = options.Has("--json");
    // Colour codes would break the JSON lines and clutter output sent to a file or pipe.
    config.color = !config.json && ::isatty(STDOUT_FILENO);

    MonitorServer server(config);
    std::atomic<bool> done{false};
    std::thread input;
    const bool ok = ServeUntilSignal(
        [&] {
            std::string error;
            if (!server.Listen(&error)) {
                std::cerr << "hostdev monitor: " << error << "\n";
                return false;
            }
            // Prints the port the server reports, since the one asked for may have been 0; endl
            // flushes, so a program reading through a pipe learns it at once.
            std::cout << "listening on " << server.bind() << ":" << server.port() << std::endl;
            if (server.httpPort() >= 0)
                std::cout << "http listening on 127.0.0.1:" << server.httpPort() << std::endl;
            input = std::thread([&] {
                std::string line;
                while (!done.load()) {
                    // Waits at most 200 ms, so that a silent standard input cannot keep the thread
                    // from noticing done; a timeout or a failed poll goes round again.
                    pollfd p{0, POLLIN, 0};
                    if (::poll(&p, 1, 200) <= 0) continue;
                    if (!std::getline(std::cin, line)) break;  // end of input: keep serving
                    if (line.empty()) continue;
                    if (line == "quit") {
                        server.Stop();
                        break;
                    }
                    const std::string answer = server.Command(line);
                    std::cout << answer << std::endl;
                }
            });
            return true;
        },
        [&] {
            server.Serve();
            return true;
        },
        [&] { server.Stop(); });
    // Set before the join, which could otherwise wait forever on an open but silent input.
    done.store(true);
    // The thread was never started if Listen failed, and joining it then would throw. After quit
    // or end of input it has finished but must still be joined, or its destructor would terminate
    // the program.
    if (input.joinable()) input.join();
    // Comes after the join, so no command answer can be printed behind the summary.
    if (ok) std::cout << server.Summary() << std::flush;
    return ok ? 0 : 1;
}

}  // namespace hostdev
