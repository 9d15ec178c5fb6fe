#pragma once
// ContentFaults: the faults that the content server injects, read from a JSON file.
//
//   {
//     "paths": {                                    optional; keys are URL paths
//       "/v1/a.zip": FAULT,                         every request of that path
//       "/v1/b.zip": [FAULT, FAULT, ...]            its requests in turn, then served normally
//     },
//     "requests": [FAULT, FAULT, ...]               optional; the Nth request of the server (of
//   }                                               any path) gets entry N, then served normally
//
// A request takes its path's fault when the path has one; otherwise its entry of "requests".
// Every request counts in the numbering of "requests". FAULT members (all optional; {} is no
// fault):
//   "delayMs"        wait this many milliseconds before answering
//   "rateBytesPerSec" send the body at most this fast
//   "cutAfterBytes"  send this many bytes of the body, then cut the connection (the length
//                    announced is the whole file's)
//   "wrongBytes"     true: the first byte and the byte in the middle of the body are inverted
//   "status"         answer with this HTTP status (400 to 599) and the body "fault STATUS"
//                    instead of the file
//
// Parsing is stateless; Next() is safe from any thread (one lock around the counters).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostdev {

struct ContentFault {
    int delayMs = 0;
    std::int64_t rateBytesPerSec = 0;  // 0: no limit
    std::int64_t cutAfterBytes = -1;   // -1: no cut
    bool wrongBytes = false;
    int status = 0;  // 0: serve the file

    bool none() const {
        return delayMs == 0 && rateBytesPerSec == 0 && cutAfterBytes < 0 && !wrongBytes &&
               status == 0;
    }
    // "none", or the members that are set ("delayMs=200,status=500").
    std::string Describe() const;
};

class ContentFaults {
public:
    ContentFaults() = default;
    ContentFaults(const ContentFaults& other);
    ContentFaults& operator=(const ContentFaults& other);

    // Nothing, with the reason in `error`, when the text is not the object above.
    static std::optional<ContentFaults> Parse(const std::string& text, std::string& error);
    static std::optional<ContentFaults> Load(const std::string& file, std::string& error);

    // The fault of the next request for `path`; advances the counters.
    ContentFault Next(const std::string& path);

private:
    struct PathRule {
        bool always = false;              // one FAULT for every request
        std::vector<ContentFault> turns;  // or these in turn
        std::size_t used = 0;
    };
    std::map<std::string, PathRule> paths_;
    std::vector<ContentFault> requests_;
    std::size_t requestCount_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace hostdev
