#pragma once
// LazySendWrapper: the merging sender. Instructions handed to Send wait in a list; every
// MERGE_PACKECT_TIME milliseconds (the current value, read each round) the merging thread packs
// all of them, in order, into one frame (more than 255 are split into consecutive frames, the
// count being one byte) and writes it over the socket transport, or reports
// CommunicationFactory::ErrorHandle (notice code 100) once for the round when there is none.
//
// Threads: Send runs on the send process thread; the merging thread takes the whole list out
// under the list's lock and encodes and writes after releasing it, so Send never waits for a
// socket write (the transport's write lock keeps frames of several threads apart). The lock is
// held by no one across another lock. The frame buffer belongs to the merging thread alone. The
// thread starts at construction and ends when Dispose signals it; the bridge's disposal joins it
// (NetThread). Send and Dispose are safe from any thread.

#include <memory>
#include <mutex>
#include <vector>

#include "host/net/transport/ICommunication.h"
#include "host/net/transport/NetThread.h"

namespace host {

class LazySendWrapper : public ISendWrapper, public std::enable_shared_from_this<LazySendWrapper> {
public:
    static std::shared_ptr<LazySendWrapper> Create();

    // Appends to the waiting list; true.
    bool Send(InstructDataPtr instructData) override;
    void Dispose() override;

    bool isThreadRunning() const { return !stop_->Stopped(); }

private:
    LazySendWrapper() = default;
    void Run();
    void SendFrames(std::vector<InstructDataPtr>& list);

    std::mutex sendDataMutex_;
    std::vector<InstructDataPtr> sendData;
    std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
    std::shared_ptr<NetThread> mergeThread;
    // The merging thread's frame buffer, rewritten for every frame (the transport's write is
    // done with it when Send returns); one far larger than a usual frame is not kept.
    IoBuffer frameBuffer_;
    static constexpr int kMaxKeptFrameBuffer = 64 * 1024;
};

}  // namespace host
