// hostdev: the local servers that the host talks to during development and in tests, one
// subcommand per server.

#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

namespace {

void PrintHelp() {
    std::cout << R"(hostdev COMMAND [OPTIONS]

Local servers for developing and testing the host. Every server listens on 127.0.0.1 and
prints "listening on 127.0.0.1:PORT" as its first line.

Commands:
  entrance   the entrance server of the signed HTTP API (version check, gateway)
  content    the content server: files of a folder over HTTP GET, with injected faults
  game       the game server: the host's TCP frame protocol and its HTTP frame endpoint
  monitor    the log monitor: the hosts' log records, names and traffic, with a web page
  up         serves a project for development: builds its content, starts the content,
             game and entrance servers, writes gamehost's settings and prints its command line

"hostdev COMMAND --help" describes a command.
)";
}

}  // namespace

// Takes the subcommand from the first argument and hands it the rest; the subcommand's result
// becomes the exit status. A new subcommand needs its line here and in PrintHelp.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // This test comes first because args[0] must not be read from an empty list. The same help is
    // printed in each case, but a missing command counts as wrong usage and returns 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    // The name is removed so that a subcommand sees its options alone: "up --work /tmp/w" arrives
    // as "--work", "/tmp/w".
    args.erase(args.begin());
    if (command == "entrance") return hostdev::RunEntrance(args);
    if (command == "content") return hostdev::RunContent(args);
    if (command == "game") return hostdev::RunGame(args);
    if (command == "monitor") return hostdev::RunMonitor(args);
    if (command == "up") return hostdev::RunUp(args);
    std::cerr << "hostdev: unknown command " << command << " (see hostdev --help)\n";
    return 2;
}
