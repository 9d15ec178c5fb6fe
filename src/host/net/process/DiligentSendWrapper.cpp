/*
 * Packs one instruction into a frame of its own and passes it to the transport its message calls
 * for. The frame and its sequence number are made before the transport is chosen, so a number is
 * used up even when no transport exists.
 */
#include "host/net/process/DiligentSendWrapper.h"

#include "host/net/protocol/ErrorCode.h"
#include "host/net/protocol/NetConstants.h"
#include "host/net/protocol/NoticeMssage.h"
#include "host/net/protocol/ProtocolData.h"
#include "host/net/script/NotifyCenter.h"
#include "host/net/transport/CommunicationFactory.h"

namespace host {

bool DiligentSendWrapper::Send(InstructDataPtr instructData) {
    if (!instructData) return false;
    ProtocolData frame;
    frame.seq = NetConstants::NextProtocolIndex();
    frame.Add(instructData);
    IoBuffer io = frame.Gen();
    const MessagePtr msg = instructData->getMessage();
    auto factory = CommunicationFactory::Instance();
    if (msg && msg->ResponseCallback) {
        if (auto http = factory->getHttp()) {
            return http->Send(instructData->model, instructData->action, io, msg->ResponseCallback);
        }
        MessagePtr notice =
            NoticeMssage::Make(static_cast<int>(ErrorCode::SHOW_OK), kNetNotInitText);
        // The callback and the notice are copied into the lambda, since it may run after this
        // method has returned.
        NotifyCenter::runUiThread([callback = msg->ResponseCallback, notice] { callback(notice); });
        return false;
    }
    if (auto socket = factory->get()) {
        return socket->Send(instructData->model, instructData->action, io);
    }
    factory->ErrorHandle();
    return false;
}

}  // namespace host
