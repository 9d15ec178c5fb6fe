#include "host/http/WebHttpSender.h"

// Threads: everything here runs on the main thread. The only other thread is the worker of
// each engine::WebRequest, which this file never touches directly: PollPost reads the request
// only after isDone() (acquire) and owns it, so stopping the routine destroys the request,
// which aborts and joins its worker.

#include <exception>
#include <memory>
#include <optional>

#include "engine/routine/RoutineScheduler.h"
#include "engine/web/WebRequest.h"
#include "host/config/Settings.h"
#include "host/core/GameMgr.h"
#include "host/logging/LogExcerpt.h"
#include "host/logging/_l.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;

struct SenderState {
    std::optional<std::string> serverUrl;
    WebHttpSender::RoutineStarter starter;
};

SenderState& State() {
    static SenderState state;
    return state;
}

// The waiting routine of SendNet runs on the application manager's scene runner (so a change
// of the start-up scene ends it), or without an owner while there is no runner.
engine::RoutineHandle StartWaitingRoutine(engine::Routine routine) {
    if (State().starter) return State().starter(std::move(routine));
    GameMgr& manager = GameMgr::Instance();
    if (manager.SceneRunner) return manager.StartRoutine(std::move(routine));
    return engine::RoutineScheduler::Start(0, std::move(routine));
}

// A post's completion does not belong to any scene: it is delivered whenever it arrives.
engine::RoutineHandle StartPollRoutine(engine::Routine routine) {
    return engine::RoutineScheduler::Start(0, std::move(routine));
}

template <typename F, typename... Args>
void SafeCall(const F& callback, Args&&... args) {
    if (!callback) return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception& ex) {
        _l::e(ex);
    } catch (...) {
        _l::e("WebHttpSender: a callback failed");
    }
}

// Waits for the post to end and hands its body (or "" on a failure) to the callback.
engine::Routine PollPost(std::unique_ptr<engine::WebRequest> request,
                         WebHttpSender::TextCallback callback) {
    engine::WebRequest* post = request.get();
    co_await engine::WaitUntil([post] { return post->isDone(); });
    const long status = post->responseCode();
    if (post->result() == engine::WebRequestResult::Success && status >= 200 && status < 300) {
        const std::string body = post->text();
        _l::l("receive data:{0}", LogExcerpt(body));
        SafeCall(callback, body);
    } else {
        const std::string error =
            post->error().empty() ? "HTTP status " + std::to_string(status) : post->error();
        _l::e("WebHttpSender post to {0} failed: {1}", post->url(), error);
        SafeCall(callback, std::string());
    }
}

}  // namespace

std::string WebHttpSender::KYE() {
    return Settings::Instance().keys.entrance_sign_key;
}

std::string WebHttpSender::SERVER_URL() {
    const auto& url = State().serverUrl;
    return url ? *url : Settings::Instance().http.server_url;
}

void WebHttpSender::SetServerUrl(std::string url) {
    State().serverUrl = std::move(url);
}

void WebHttpSender::ResetServerUrl() {
    State().serverUrl.reset();
}

void WebHttpSender::SetRoutineStarter(RoutineStarter starter) {
    State().starter = std::move(starter);
}

engine::RoutineHandle WebHttpSender::SendNet(const WebHttpRequestData& requestData,
                                             ResponseCallback responseCallback) {
    return StartWaitingRoutine(SendNet(requestData.Request(KYE()), std::move(responseCallback)));
}

engine::Routine WebHttpSender::SendNet(std::string sendData, ResponseCallback responseCallback) {
    // Shared with the post's callback, which may fire after this routine gave up waiting.
    auto received = std::make_shared<std::optional<std::string>>();
    AsyncSend(std::move(sendData), [received](const std::string& text) { *received = text; });
    for (int i = 0; i < kWaitCount && !received->has_value(); ++i) {
        co_await engine::WaitForSeconds(kWaitSeconds);
    }
    WebHttpResponseData response(received->value_or(""));
    response.parse(KYE());
    SafeCall(responseCallback, response);
    co_await engine::WaitForEndOfFrame();
}

engine::Routine WebHttpSender::SendHttpNet(std::string sendData, ScriptCallback responseCallback) {
    Json map = Json::parse(sendData, nullptr, false);
    if (map.is_discarded() || !map.is_object()) {
        _l::e("SendHttpNet: the request is no JSON object: {0}", sendData);
        SafeCall(responseCallback, 0, std::string());
        co_return;
    }
    WebHttpRequestData request;
    if (auto action = map.find("action"); action != map.end()) {
        request.Action = action->is_string() ? action->get<std::string>()
                         : action->is_null() ? std::string()
                                             : action->dump();
        map.erase(action);
    }
    request.Data = std::move(map);
    AsyncSend(request.Request(KYE()), [responseCallback](const std::string& body) {
        WebHttpResponseData response(body);
        response.parse(KYE());
        if (response.Ret == 1) {
            SafeCall(responseCallback, 1,
                     response.Data.dump(-1, ' ', false, Json::error_handler_t::replace));
        } else {
            SafeCall(responseCallback, 0, response.Msg);
        }
    });
    co_await engine::WaitForEndOfFrame();
}

void WebHttpSender::AsyncSend(std::string data, TextCallback callback) {
    _l::l("send data:{0}", data);
    auto request =
        engine::WebRequest::Post(SERVER_URL(), "data=" + data, "text/plain; charset=utf-8");
    if (!request) {
        _l::e("WebHttpSender: the post to {0} could not be created", SERVER_URL());
        SafeCall(callback, std::string());
        return;
    }
    request->SetTimeout(kClientTimeoutSeconds);
    // A longer answer ends the transfer (an error of this post) before it can fill memory.
    request->SetMaxBodyBytes(
        static_cast<std::uint64_t>(Settings::Instance().http.max_answer_bytes));
    if (!request->SendWebRequest()) {
        _l::e("WebHttpSender: the post to {0} could not be started", SERVER_URL());
        SafeCall(callback, std::string());
        return;
    }
    StartPollRoutine(PollPost(std::move(request), std::move(callback)));
}

}  // namespace host
