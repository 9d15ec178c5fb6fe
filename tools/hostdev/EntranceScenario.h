#pragma once
// EntranceScenario: what the local entrance server answers, read from a JSON file.
//
//   {
//     "version": [ STEP, STEP, ... ],   answers to the action "version", one per request in turn
//     "gateway": [ STEP, ... ]          answers to the action "gateway"
//   }
//
// After its last step an action keeps answering with that last step; an action without steps
// (or unknown to the scenario) is answered {"ret":0,"msg":"no answer for action <name>"}.
//
// STEP (every member optional):
//   "ret"        number, default 1. Non-zero: a signed success {"ret":R,"sign":S,"data":DATA}.
//                0: a failure {"ret":0,"msg":MSG[,"code":CODE]} (not signed).
//   "data"       any JSON: the answer's data member (default {}).
//   "msg"        text of a failure (default "").
//   "code"       code of a failure, e.g. "dialog" (left out when absent).
//   faults:
//   "httpStatus" number: answer with this HTTP status instead (e.g. 500), body "fault".
//   "badSign"    true: sign the success with a wrong signature.
//   "delayMs"    number: wait this long before answering (longer than the client waits).
//   "close"      true: close the connection without a complete answer.
//   "body"       text: send exactly this body (no signing), e.g. text that is no JSON.
//   "bodyBytes"  number: send a body of this many bytes (the start of a success answer, then
//                filler), generated while it is sent, so a huge answer costs the server no
//                memory; with a Content-Length unless "chunked" is true.
//   "chunked"    true: send the "bodyBytes" body in chunks without announcing its length.
//
// Parsing is strict: a member of the wrong type is an error naming the action, the step and the
// member. A plain value; NOT thread safe.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hostdev {

struct EntranceStep {
    int ret = 1;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    std::string msg;
    std::optional<std::string> code;
    int httpStatus = 0;  // 0: a normal 200 answer
    bool badSign = false;
    int delayMs = 0;
    bool close = false;
    std::optional<std::string> body;
    std::int64_t bodyBytes = 0;  // 0: no generated body
    bool chunked = false;
};

class EntranceScenario {
public:
    // Nothing (and `error` set) when the text is not a scenario.
    static std::optional<EntranceScenario> Parse(std::string_view text, std::string& error);
    static std::optional<EntranceScenario> Load(const std::string& path, std::string& error);

    // The step for the n-th request (0-based) of an action; null when the action has none.
    const EntranceStep* StepFor(const std::string& action, std::size_t n) const;

    std::map<std::string, std::vector<EntranceStep>> actions;
};

}  // namespace hostdev
