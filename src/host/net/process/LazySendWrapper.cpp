/*
 * Collects instructions from Send in a list that one merging thread empties at intervals. Each
 * round Run swaps the list out, and SendFrames cuts it into frames, encodes them into a reused
 * buffer and writes them to the socket. Dispose only signals the thread; instructions still
 * waiting when it stops are not sent.
 */
#include "host/net/process/LazySendWrapper.h"

#include "host/logging/_l.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/ProtocolData.h"
#include "host/net/transport/CommunicationFactory.h"

namespace host {

std::shared_ptr<LazySendWrapper> LazySendWrapper::Create() {
    std::shared_ptr<LazySendWrapper> w(new LazySendWrapper());
    // The thread's copy of w keeps the wrapper alive until Run returns, even if its owner has let
    // go of it.
    w->mergeThread = NetThread::Start("LazySendWrapper", [w] { w->Run(); });
    return w;
}

bool LazySendWrapper::Send(InstructDataPtr instructData) {
    std::lock_guard lock(sendDataMutex_);
    sendData.push_back(std::move(instructData));
    return true;
}

void LazySendWrapper::Run() {
    while (stop_->SleepFor(NetConstants::MERGE_PACKECT_TIME.load())) {
        try {
            std::vector<InstructDataPtr> list;
            {
                std::lock_guard lock(sendDataMutex_);
                list.swap(sendData);
            }
            // Written after the list's lock is released, so Send never waits for a socket
            // write; this thread is the only writer of merged frames, which keeps their order.
            if (!list.empty()) SendFrames(list);
        } catch (const std::exception& e) {
            _l::e(e.what());
        }
    }
    _l::w("停止发送线程");
    _l::l("LazySendWrapper stop.");
}

void LazySendWrapper::SendFrames(std::vector<InstructDataPtr>& list) {
    auto socket = CommunicationFactory::Instance()->get();
    if (!socket) {
        // The list taken for this round is dropped, not put back for the next one.
        CommunicationFactory::Instance()->ErrorHandle();
        return;
    }
    // With a limit of 255, a list of 600 gives frames of 255, 255 and 90 instructions, each with
    // its own seq.
    for (size_t begin = 0; begin < list.size(); begin += ProtocolData::MAX_INSTRUCTIONS) {
        const size_t end = std::min(list.size(), begin + ProtocolData::MAX_INSTRUCTIONS);
        ProtocolData frame;
        frame.seq = NetConstants::NextProtocolIndex();
        for (size_t i = begin; i < end; ++i)
            frame.Add(list[i]);
        frame.GenInto(frameBuffer_);
        socket->Send(0, 0, frameBuffer_);
    }
    if (frameBuffer_.LimitLength() > kMaxKeptFrameBuffer) frameBuffer_ = IoBuffer();
}

void LazySendWrapper::Dispose() {
    stop_->Stop();
}

}  // namespace host
