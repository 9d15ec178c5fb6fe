/*
 * Turns a command line into a running content server. The options are checked first, then the
 * folder, then the faults file, and the server is made only when all of them will do, so a bad
 * setup ends before a port is taken. Wrong usage gives status 2 and an unusable folder or faults
 * file gives 1; otherwise the status comes from ServeBoundUntilSignal.
 */
#include <filesystem>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "ContentServer.h"
#include "Options.h"
#include "ServerSupport.h"

namespace hostdev {

// The raw string is printed as it stands, line breaks included, and a closing parenthesis directly
// before a quote would end it. It restates rules kept in ContentServer::Resolve, the request
// handler and ReadFault, so a change there needs one here.
void PrintContentHelp() {
    std::cout << R"(hostdev content --port P --root DIR [--faults FILE]

A local content server on 127.0.0.1:P (P = 0 picks a free port). Its first line of output is
"listening on 127.0.0.1:PORT". It answers HTTP GET of the files below DIR: the URL path
/a/b.zip is DIR/a/b.zip. Paths that would leave DIR are refused with 403: "." and ".."
segments, empty segments ("//"), backslashes, encoded dots, slashes, backslashes, NULs and
percent signs (%2e %2f %5c %00 %25), and links that lead out of DIR. Missing files get 404.
SIGINT or SIGTERM stop it.

Options:
  --port P        the port to listen on (0: any free port)
  --root DIR      the folder to serve
  --faults FILE   faults to inject (below); without it every file is served as it is

Every request is printed as one line when its answer starts:
  request N GET PATH status=S fault=FAULT

Faults file: a JSON object with two optional members.

  {
    "paths": {
      "/v1/a.zip": FAULT,               every request of this path
      "/v1/b.zip": [FAULT, FAULT]       its requests in turn; after the list, served normally
    },
    "requests": [FAULT, FAULT, FAULT]   the Nth request of the server (any path) gets entry
  }                                     N; after the list, served normally

A request takes its path's fault when "paths" names its path, otherwise its entry of
"requests"; every request counts in the numbering of "requests".

FAULT: a JSON object; {} is no fault. Members (all optional, may be combined):
  "delayMs"          number: wait this many milliseconds before answering
  "rateBytesPerSec"  number: send the body at most this fast (a slow rate)
  "cutAfterBytes"    number: send this many bytes of the body, then cut the connection (the
                     Content-Length announced is the whole file's)
  "wrongBytes"       true: the first byte and the byte in the middle of the file are inverted
                     (same length, wrong checksum)
  "status"           number 400..599 (404, 500, ...): answer with this status and the body
                     "fault STATUS" instead of the file

Example:
  {
    "paths": {
      "/v1/pkg2.zip": {"wrongBytes": true},
      "/v1/pkg3.zip": [{"status": 500}, {"cutAfterBytes": 1000}]
    },
    "requests": [{"delayMs": 300}, {}, {"rateBytesPerSec": 65536}]
  }
)";
}

int RunContent(const std::vector<std::string>& args) {
    Options options("content", {"--port", "--root", "--faults"});
    if (!options.Parse(args)) return 2;
    // Comes before the check for required options, so that asking for help needs neither a port
    // nor a root.
    if (options.help()) {
        PrintContentHelp();
        return 0;
    }
    // Optional because 0 is a valid port here, so a missing one needs a state of its own.
    std::optional<int> port;
    if (!options.Port("--port", port)) return 2;
    const std::string root = options.Get("--root");
    const std::string faultsFile = options.Get("--faults");
    if (!port || root.empty()) {
        options.Fail("--port and --root are required");
        return 2;
    }
    // With the error code a path that cannot be examined gives false instead of throwing, and ends
    // in the same message.
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::cerr << "hostdev content: the root " << root << " is not a folder\n";
        return 1;
    }
    ContentFaults faults;
    if (!faultsFile.empty()) {
        std::string error;
        auto loaded = ContentFaults::Load(faultsFile, error);
        if (!loaded) {
            std::cerr << "hostdev content: " << error << "\n";
            return 1;
        }
        faults = *loaded;
    }

    // ContentFaults declares copy operations and no move, so std::move still copies here, counters
    // included.
    ContentServer server(root, std::move(faults), std::cout);
    return ServeBoundUntilSignal("content", server, *port);
}

}  // namespace hostdev
