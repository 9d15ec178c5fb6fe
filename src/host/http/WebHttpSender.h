#pragma once
// WebHttpSender: posts signed requests to the entrance API and hands the verified answers back.
//
// A post is an engine::WebRequest (POST of "data=" + signed JSON, content type
// "text/plain; charset=utf-8", time-out 3000 seconds) whose transfer runs on the request's own
// worker thread; a frame routine polls it once per frame, so the main thread never blocks and
// every callback runs on the main thread. SendNet's waiting routine runs on the application
// manager's scene runner (GameMgr::StartRoutine; without a runner, on the routine scheduler
// with no owner) unless SetRoutineStarter names another host; the routines that poll posts
// run with no owner, so a script's answer arrives also after a change of scene. Stopping a
// poll routine (RoutineScheduler::Clear at the end of the application) aborts its post and
// drops its callback.
//
// The signing key is the settings' entrance_sign_key; SERVER_URL starts as the settings'
// [http] server_url until SetServerUrl changes it. An answer body longer than the settings'
// [http] max_answer_bytes (1 MiB by default) aborts its transfer: the post fails as any other
// failed post does. Logged answers show their first bytes and their length only.
//
// NOT thread safe: main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/routine/Routine.h"
#include "host/http/WebHttpRequestData.h"
#include "host/http/WebHttpResponseData.h"

namespace host {

class WebHttpSender {
public:
    static constexpr std::string_view DEFAULT_MD5 = "000000000000000";
    // How long the client waits for a transfer, in seconds (fifty minutes).
    static constexpr int kClientTimeoutSeconds = 3000;
    // SendNet waits at most kWaitCount times kWaitSeconds (about 3 seconds) for an answer.
    static constexpr int kWaitCount = 100;
    static constexpr float kWaitSeconds = 0.03f;

    using ResponseCallback = std::function<void(const WebHttpResponseData&)>;
    using ScriptCallback = std::function<void(int, const std::string&)>;
    using TextCallback = std::function<void(const std::string&)>;
    using RoutineStarter = std::function<engine::RoutineHandle(engine::Routine)>;

    // The signing key (a deployment setting; never log it).
    static std::string KYE();
    static std::string SERVER_URL();
    static void SetServerUrl(std::string url);
    // Back to the settings' address.
    static void ResetServerUrl();

    // Where SendNet's waiting routine runs; an empty starter restores the default.
    static void SetRoutineStarter(RoutineStarter starter);

    // Signs the request and starts the waiting routine below. The callback runs exactly once,
    // on the main thread, with a response on which parse() has run (unless the routine is
    // stopped before).
    static engine::RoutineHandle SendNet(const WebHttpRequestData& requestData,
                                         ResponseCallback responseCallback);
    // The waiting routine: posts `sendData`, waits for the answer at most about 3 seconds,
    // then calls back with the parsed answer (the empty answer when nothing arrived in time;
    // a later answer is ignored) and ends after the frame.
    static engine::Routine SendNet(std::string sendData, ResponseCallback responseCallback);

    // Frame routine for scripts: `sendData` is a JSON object holding "action" beside the data
    // members. Calls back (1, data as compact JSON) for a verified answer with ret 1, otherwise
    // (0, Msg); text that is not a JSON object calls back (0, "") at once.
    static engine::Routine SendHttpNet(std::string sendData, ScriptCallback responseCallback);

    // Posts "data=" + `data` to SERVER_URL and calls back with the answer's body, or with ""
    // when the post failed (no connection, a status other than 2xx, the time-out, a body
    // above max_answer_bytes).
    static void AsyncSend(std::string data, TextCallback callback);
};

}  // namespace host
