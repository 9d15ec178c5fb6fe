/*
 * Answers signed API requests over HTTP from a prepared scenario. A POST handler passes the body
 * to Answer, which numbers and verifies the request, takes the next step of its action, logs it
 * and returns a Reply; the handler then carries out what needs a connection: the delay, the
 * break-off or the generated body. The request counter, the step counters and the logs are shared
 * by the pool threads and change only under the mutex. Bind must succeed before Run is called.
 */
#include "EntranceServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <httplib.h>

#include "host/http/WebHttpSign.h"

namespace hostdev {
namespace {

using Json = nlohmann::ordered_json;
using host::WebHttpSign;

// Writes compact JSON. Invalid UTF-8 is replaced instead of making dump() throw, which matters for
// the raw text of a request that is no JSON and goes into the log as a string.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Failure(const std::string& msg, const std::optional<std::string>& code = {}) {
    Json json = Json::object();
    json["ret"] = 0;
    json["msg"] = msg;
    if (code) json["code"] = *code;
    return Dump(json);
}

// The generated body: the start of a success answer, then filler up to the size.
constexpr std::string_view kGeneratedStart = R"({"ret":1,"sign":"0","data":")";

// Writes `length` bytes of the generated body, from `offset` on (at most 64 KiB of filler a call).
bool WriteGenerated(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    // One shared block of filler serves all calls, so the memory used does not grow with the size
    // of the answer.
    static const std::string filler(64 * 1024, 'x');
    std::string chunk;
    // The start is 28 bytes long. A call with offset 0 and length 65536 writes these 28 bytes and
    // 65508 of filler; a call at offset 65536 writes filler only. substr() cuts at `length`, so
    // the subtraction below cannot go under zero.
    if (offset < kGeneratedStart.size()) {
        chunk = std::string(kGeneratedStart.substr(offset, length));
    }
    const std::size_t rest = std::min(length - chunk.size(), filler.size());
    chunk.append(filler, 0, rest);
    return sink.write(chunk.data(), chunk.size());
}

// The providers run after the handler has returned and `reply` is gone, so the chunked one
// captures the size by value and the other gets it from the library.
void ServeGenerated(httplib::Response& res, const EntranceServer::Reply& reply) {
    const auto total = static_cast<std::size_t>(reply.bodyBytes);
    if (!reply.chunked) {
        res.set_content_provider(
            total, "application/json; charset=utf-8",
            [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return WriteGenerated(offset, length, sink);
            });
        return;
    }
    res.set_chunked_content_provider(
        "application/json; charset=utf-8", [total](std::size_t offset, httplib::DataSink& sink) {
            // Without an announced length the client learns the end only from done(), so it must
            // be called once all bytes are out.
            if (offset >= total) {
                sink.done();
                return true;
            }
            return WriteGenerated(offset, std::min<std::size_t>(total - offset, 64 * 1024), sink);
        });
}

}  // namespace

EntranceServer::EntranceServer(EntranceScenario scenario, std::string signKey, std::ostream& out)
    : scenario_(std::move(scenario)),
      signKey_(std::move(signKey)),
      out_(out),
      server_(std::make_unique<httplib::Server>()) {
    server_->Post("/interface", [this](const httplib::Request& req, httplib::Response& res) {
        Reply reply = Answer(req.body);
        // Runs after Answer has released the mutex, so a delayed request does not hold up others.
        // The stop flag is looked at every 10 ms.
        for (int waited = 0; waited < reply.delayMs && !stopping_.load(); waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Comes before the status and the bodies, so "close" wins over every other kind of answer
        // in the same step.
        if (reply.close) {
            // Announces a body and then fails to provide it: cpp-httplib drops the connection
            // after the headers, so the client sees the transfer break off.
            res.set_content_provider(
                64, "application/json",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        res.status = reply.status;
        if (reply.bodyBytes > 0) {
            ServeGenerated(res, reply);
            return;
        }
        res.set_content(reply.body, "application/json; charset=utf-8");
    });
}

EntranceServer::~EntranceServer() {
    Stop();
}

bool EntranceServer::SetLogFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    log_.open(path, std::ios::app);
    return static_cast<bool>(log_);
}

int EntranceServer::Bind(int port) {
    if (port == 0) return server_->bind_to_any_port("127.0.0.1");
    return server_->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool EntranceServer::Run() {
    return server_->listen_after_bind();
}

// The flag is set first so that handlers sleeping in a delay give up; the library waits for its
// pool threads before listen_after_bind() returns.
void EntranceServer::Stop() {
    stopping_.store(true);
    if (server_) server_->stop();
}

EntranceServer::Reply EntranceServer::Answer(const std::string& body) {
    std::lock_guard lock(mutex_);
    const int n = ++requests_;
    constexpr std::string_view prefix = "data=";
    // A body without the prefix is still parsed, so the log can show its action, but it can never
    // pass the signature test below.
    const std::string text = body.rfind(prefix, 0) == 0 ? body.substr(prefix.size()) : body;
    Json request = Json::parse(text, nullptr, false);
    const bool isObject = !request.is_discarded() && request.is_object();
    std::string action;
    if (isObject) {
        if (auto it = request.find("action"); it != request.end() && it->is_string()) {
            action = it->get<std::string>();
        }
    }
    // The text is verified as it was sent, because a dumped copy of the parsed request could
    // differ in spacing or escapes.
    bool signOk = false;
    if (isObject && body.rfind(prefix, 0) == 0) {
        if (auto it = request.find("sign"); it != request.end() && it->is_string()) {
            signOk = WebHttpSign::Verify(text, it->get<std::string>(), signKey_);
        }
    }
    const std::string logged = isObject ? Dump(request) : text;
    if (!signOk) {
        Log(n, action, false, 0, logged);
        return {200, Failure("sign error")};
    }
    // Reached only with a good signature, so refused requests use up no step.
    const std::size_t index = served_[action]++;
    const EntranceStep* step = scenario_.StepFor(action, index);
    if (!step) {
        Log(n, action, true, 0, logged);
        return {200, Failure("no answer for action " + action)};
    }
    // Logs the step number counted from 1 and capped: with two steps, index 0 is logged as 1, and
    // index 1 or 5 as 2. Step 0 in the log marks a request that took none.
    const auto& steps = scenario_.actions[action];
    Log(n, action, true, static_cast<int>(index < steps.size() ? index + 1 : steps.size()), logged);

    Reply reply;
    reply.delayMs = step->delayMs;
    reply.close = step->close;
    reply.bodyBytes = step->bodyBytes;
    reply.chunked = step->chunked;
    // An HTTP status comes before a fixed body, and a fixed body before "ret", so of several such
    // members in a step the first in this order decides.
    if (step->httpStatus != 0) {
        reply.status = step->httpStatus;
        reply.body = step->body.value_or("fault");
        return reply;
    }
    if (step->body) {
        reply.body = *step->body;
        return reply;
    }
    if (step->ret == 0) {
        reply.body = Failure(step->msg, step->code);
        return reply;
    }
    // The ordered JSON type keeps ret, sign and data in the order they are inserted here, and
    // Sign() gets exactly this text with the placeholder in it.
    Json answer = Json::object();
    answer["ret"] = step->ret;
    answer["sign"] = std::string(WebHttpSign::kPlaceholder);
    answer["data"] = step->data;
    // A wrong key gives a signature that the client cannot verify.
    reply.body = WebHttpSign::Sign(Dump(answer), step->badSign ? signKey_ + "#wrong" : signKey_);
    return reply;
}

// The caller holds mutex_, which is not recursive, so this must not lock it again.
void EntranceServer::Log(int n, const std::string& action, bool signOk, int step,
                         const std::string& request) {
    out_ << "request " << n << " action=" << (action.empty() ? "-" : action)
         << " sign=" << (signOk ? "ok" : "bad") << " step=" << step << " body=" << request
         << std::endl;
    if (log_) {
        Json line = Json::object();
        line["n"] = n;
        line["action"] = action;
        line["signOk"] = signOk;
        line["step"] = step;
        // The text is parsed once more so that the request appears as nested JSON in the log line
        // and not as an escaped string.
        Json parsed = Json::parse(request, nullptr, false);
        line["request"] = parsed.is_discarded() ? Json(request) : parsed;
        log_ << Dump(line) << std::endl;
    }
}

}  // namespace hostdev
