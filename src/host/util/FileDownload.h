#pragma once
// FileDownload: the one download-to-file routine of the host.
//
// Run() makes a GET request for `url` that writes its body into `file`, with a time-out in
// seconds, and polls it once per frame (after the interface pass) until it is done. While it
// runs, a request that reports a network or HTTP error ends the download at once; once done, the
// result is checked again. `onStep` is called whenever the progress (0..1) has moved to another
// step of `stepsPerUnit` (100: percent, 1000: thousandths); it is not called at 0. `keepGoing`
// (optional) is asked after every frame; when it says no, the routine ends quietly (the request
// is aborted and the outcome stays "not ok"). The request is released before Run() returns.
//
// The outcome names what happened; Tag() gives the short form the download logs append to the
// request's error text: ",code:" + status for a failure seen while the transfer ran, ",1code:" +
// status for one found by the final check.
//
// Main thread only (a frame routine); await it inline: co_await FileDownload::Run(..., outcome).

#include <cstdint>
#include <functional>
#include <string>

#include "engine/routine/Routine.h"

namespace host {

struct DownloadOutcome {
    bool ok = false;            // the whole body is in the file
    long code = 0;              // the HTTP status code (0 when no answer came)
    std::string error;          // the request's error text ("" when ok)
    bool whileRunning = false;  // the failure was seen while the transfer ran

    std::string Tag() const;
};

class FileDownload {
public:
    // step: the progress in steps (1..stepsPerUnit-1); progress: 0..1; bytes: written so far.
    using StepFn = std::function<void(int step, float progress, std::uint64_t bytes)>;

    static engine::Routine Run(std::string url, std::string file, int timeoutSeconds,
                               int stepsPerUnit, StepFn onStep, std::function<bool()> keepGoing,
                               DownloadOutcome& outcome);
};

}  // namespace host
