#pragma once
// EntranceServer: a local stand-in for the entrance server of the signed HTTP API, on
// cpp-httplib, bound to 127.0.0.1.
//
// POST /interface with the body "data=" + signed JSON {"action","data","sign"}. Each request's
// signature is verified with the signing key (a bad or missing one is answered
// {"ret":0,"msg":"sign error"}); a good one is answered with the action's next scenario step,
// signed with the same rule. Every request is logged as one line on the output:
//   request N action=ACTION sign=ok|bad step=K body=TEXT
// and, with a log file, as one JSON line {"n","action","signOk","step","request"} where
// "request" is the parsed request (or its raw text when it is no JSON).
//
// Threads: cpp-httplib answers on its pool threads; Answer() takes one lock around the
// counters and the logs, and delays sleep outside it in short slices so that Stop() (from any
// thread) ends them quickly.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "EntranceScenario.h"

namespace httplib {
class Server;
}

namespace hostdev {

class EntranceServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool close = false;  // drop the connection without a complete answer
        int delayMs = 0;
        std::int64_t bodyBytes = 0;  // > 0: a generated body of this size instead of `body`
        bool chunked = false;        // send the generated body without a Content-Length
    };

    EntranceServer(EntranceScenario scenario, std::string signKey, std::ostream& out);
    ~EntranceServer();

    // Appends one JSON line per request to the file; false when it cannot be opened.
    bool SetLogFile(const std::string& path);

    // Binds 127.0.0.1:port (0: any free port); the bound port, or -1.
    int Bind(int port);
    // Serves until Stop(); false when the server could not run.
    bool Run();
    // Safe from any thread (a signal-waiting thread included).
    void Stop();

    // The answer to one request body (the part that does not need a socket).
    Reply Answer(const std::string& body);

private:
    void Log(int n, const std::string& action, bool signOk, int step, const std::string& request);

    EntranceScenario scenario_;
    std::string signKey_;
    std::ostream& out_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;  // guards everything below
    int requests_ = 0;
    std::map<std::string, std::size_t> served_;  // action -> steps used
    std::ofstream log_;
};

}  // namespace hostdev
