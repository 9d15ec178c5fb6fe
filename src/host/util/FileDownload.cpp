/*
 * Drives one web request from a frame routine, writing to a file and reporting through callbacks
 * and an outcome. The caller's outcome must outlive the routine, since it is held by reference
 * across frames; the other arguments are taken by value for the same reason.
 */
#include "host/util/FileDownload.h"

#include <memory>

#include "engine/web/WebRequest.h"

namespace host {
namespace {

bool Failed(const engine::WebRequest& request) {
    return request.isNetworkError() || request.isHttpError();
}

void Fail(DownloadOutcome& outcome, const engine::WebRequest& request, bool whileRunning) {
    outcome.ok = false;
    outcome.code = request.responseCode();
    outcome.error = request.error();
    outcome.whileRunning = whileRunning;
}

}  // namespace

std::string DownloadOutcome::Tag() const {
    return (whileRunning ? ",code:" : ",1code:") + std::to_string(code);
}

engine::Routine FileDownload::Run(std::string url, std::string file, int timeoutSeconds,
                                  int stepsPerUnit, StepFn onStep, std::function<bool()> keepGoing,
                                  DownloadOutcome& outcome) {
    // Clears results of an earlier run, so a quiet end through keepGoing leaves ok false and the
    // error empty.
    outcome = DownloadOutcome();
    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
    request->SetDownloadFile(std::move(file));
    request->SetTimeout(timeoutSeconds);
    request->SendWebRequest();

    int shown = 0;
    while (!request->isDone()) {
        if (Failed(*request)) {
            Fail(outcome, *request, true);
            co_return;
        }
        const float progress = request->downloadProgress();
        // The cast rounds down: progress 0.256 with 100 steps gives 25. Frames that stay on the
        // same step make no call.
        const int step = static_cast<int>(progress * static_cast<float>(stepsPerUnit));
        if (progress > 0 && step != shown) {
            shown = step;
            if (onStep) onStep(step, progress, request->downloadedBytes());
        }
        co_await engine::WaitForEndOfFrame();
        if (keepGoing && !keepGoing()) co_return;
    }
    // The request may fail and be done within the same frame, which the loop would not see.
    if (Failed(*request)) {
        Fail(outcome, *request, false);
        co_return;
    }
    outcome.ok = true;
    outcome.code = request->responseCode();
}

}  // namespace host
