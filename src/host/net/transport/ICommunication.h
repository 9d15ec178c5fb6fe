#pragma once
// The interfaces between the transports, the connection bridge and the senders.
//
// ICommunication: a transport (socket or HTTP). IReceptor: where a transport or a process puts
// the instructions it receives or produces (the bridge). IReceptorHandle: a listener the bridge
// can be given (kept, not otherwise used). ISendWrapper: a sender path (merged or immediate).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/net/protocol/InstructData.h"
#include "host/net/protocol/IoBuffer.h"
#include "host/net/protocol/Message.h"

namespace host {

class ServerData;

// Called with the message of one answer instruction (or a failure notice).
using ResponseCallback = std::function<void(const MessagePtr&)>;

class IReceptor {
public:
    virtual ~IReceptor() = default;
    // Queues an instruction for handling; safe from any thread. False when nothing can take it.
    virtual bool ReceiveData(InstructDataPtr instructData) = 0;
    // Queues several instructions in their order (those of one frame); the same as ReceiveData
    // on each, which is what this default does. False when nothing could take them.
    virtual bool ReceiveAll(std::vector<InstructDataPtr> instructs) {
        bool taken = false;
        for (auto& instruct : instructs)
            taken = ReceiveData(std::move(instruct)) || taken;
        return taken;
    }
    // Handles one instruction (the bridge's dispatch; the receive process thread only).
    virtual void NotifyHandle(const InstructDataPtr& instructData) = 0;
};

class IReceptorHandle {
public:
    virtual ~IReceptorHandle() = default;
    virtual void Notify(const InstructDataPtr& instructData) = 0;
};

class ICommunication {
public:
    virtual ~ICommunication() = default;
    // Stores the endpoint and the receptor (which must outlive nothing: it is held weakly).
    virtual void Init(const ServerData& serverInfo, std::weak_ptr<IReceptor> receptor) = 0;
    // Starts a connection attempt and returns at once.
    virtual void Connect(int connectTimeout) = 0;
    // Stops the transport's connection; never waits for the transport's threads.
    virtual void CannelConnect() = 0;
    // Writes the frame in `data` (its first Length() bytes); true on success. `data` is not
    // kept after the call returns, so a sender may reuse its buffer for the next frame.
    virtual bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data) = 0;
    // One exchange whose answers go to `callback`.
    virtual bool Send(std::uint8_t model, std::int16_t action, const IoBuffer& data,
                      ResponseCallback callback) = 0;
    // Stops everything for good; the threads end soon after (they are joined by the bridge's
    // disposal, see NetThread).
    virtual void Dispose() = 0;
};

class ISendWrapper {
public:
    virtual ~ISendWrapper() = default;
    virtual bool Send(InstructDataPtr instructData) = 0;
    virtual void Dispose() = 0;
};

}  // namespace host
