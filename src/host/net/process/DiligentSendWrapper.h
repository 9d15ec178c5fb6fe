#pragma once
// DiligentSendWrapper: the immediate sender. Each instruction leaves alone in its own frame at
// once, on the calling thread: over HTTP when its message has a response callback, over the
// socket otherwise. Without the needed transport a callback receives the notice code 100
// "未初始化网络信息。" on the main thread, and an instruction without callback is reported with
// CommunicationFactory::ErrorHandle. Stateless; safe from any thread.

#include "host/net/transport/ICommunication.h"

namespace host {

class DiligentSendWrapper : public ISendWrapper {
public:
    // The transport's result; false when there is no transport.
    bool Send(InstructDataPtr instructData) override;
    void Dispose() override {}
};

}  // namespace host
