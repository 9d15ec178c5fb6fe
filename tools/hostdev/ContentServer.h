#pragma once
// ContentServer: a local content server on cpp-httplib, bound to 127.0.0.1. It answers GET
// (and HEAD) of the files below a root folder, with the faults of a ContentFaults file.
//
// A URL path maps to root + path. Refused with 403, never looked up: a path with a "." or ".."
// segment, an empty segment ("//", which could make it absolute), a backslash or NUL, an
// encoded dot, slash, backslash, NUL or percent sign ("%2e", "%2f", "%5c", "%00", "%25") in
// the request target, and a path that leads outside the root through a link. A path that is
// not a regular file is answered 404.
//
// Every request is printed as one line when its answer starts:
//   request N GET PATH status=S fault=FAULT
//
// Threads: cpp-httplib answers on its pool threads. The faults and the output each have one
// lock; delays and slow bodies sleep in short slices and end quickly once Stop() is called
// (from any thread, a signal-waiting thread included).

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "ContentFaults.h"

namespace httplib {
class Server;
}

namespace hostdev {

class ContentServer {
public:
    ContentServer(std::filesystem::path root, ContentFaults faults, std::ostream& out);
    ~ContentServer();

    // Binds 127.0.0.1:port (0: any free port); the bound port, or -1.
    int Bind(int port);
    // Serves until Stop(); false when the server could not run.
    bool Run();
    void Stop();

    // The file that a request target (raw, as sent) with its decoded path names; nothing when
    // it is refused (see above). The file need not exist.
    static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root,
                                                        const std::string& target,
                                                        const std::string& decodedPath);

private:
    void Print(const std::string& line);
    bool Sleep(int ms) const;  // false when stopped meanwhile

    std::filesystem::path root_;
    ContentFaults faults_;
    std::ostream& out_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex outMutex_;
};

}  // namespace hostdev
