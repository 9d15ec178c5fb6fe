#pragma once
// SendAdapte: picks the sender path of an instruction by its SendAdapte type (LAZY: the merging
// sender, DILIGENT: the immediate sender), creating each sender on first use.
//
// Threads: Send runs on the send process thread; Dispose on the main thread. The map is guarded
// by a mutex that is not held while a sender works.

#include <map>
#include <memory>
#include <mutex>

#include "host/net/protocol/SendAdapteType.h"
#include "host/net/transport/ICommunication.h"

namespace host {

class SendAdapte : public ISendWrapper {
public:
    // The mapped sender's result; false for a type without sender.
    bool Send(InstructDataPtr instructData) override;
    // The sender of `sendAdapte`, created when missing; nullptr for any other value.
    std::shared_ptr<ISendWrapper> Create(SendAdapteType sendAdapte);
    // Disposes every created sender; afterwards no sender is created (Send returns false).
    void Dispose() override;

private:
    std::mutex mutex_;
    std::map<SendAdapteType, std::shared_ptr<ISendWrapper>> sendWrappers;
    bool disposed_ = false;  // a sender made after disposal would keep its thread running
};

}  // namespace host
