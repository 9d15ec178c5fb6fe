/*
 * Routes each instruction to the sender for its type. Send obtains that sender from Create, which
 * builds it once and then returns the same one, so all LAZY instructions share one merging list.
 */
#include "host/net/process/SendAdapte.h"

#include "host/net/process/DiligentSendWrapper.h"
#include "host/net/process/LazySendWrapper.h"

namespace host {

std::shared_ptr<ISendWrapper> SendAdapte::Create(SendAdapteType sendAdapte) {
    std::lock_guard lock(mutex_);
    // Checked under the lock in which Dispose sets it, so no sender can slip into the map after it
    // was emptied.
    if (disposed_) return nullptr;
    auto it = sendWrappers.find(sendAdapte);
    if (it != sendWrappers.end()) return it->second;
    std::shared_ptr<ISendWrapper> wrapper;
    switch (sendAdapte) {
        case SendAdapteType::LAZY:
            wrapper = LazySendWrapper::Create();
            break;
        case SendAdapteType::DILIGENT:
            wrapper = std::make_shared<DiligentSendWrapper>();
            break;
        default:
            return nullptr;
    }
    sendWrappers.emplace(sendAdapte, wrapper);
    return wrapper;
}

bool SendAdapte::Send(InstructDataPtr instructData) {
    if (!instructData) return false;
    // The type is read in its own statement, before the instruction is moved away.
    auto wrapper = Create(instructData->SendAdapte);
    return wrapper ? wrapper->Send(std::move(instructData)) : false;
}

void SendAdapte::Dispose() {
    std::map<SendAdapteType, std::shared_ptr<ISendWrapper>> wrappers;
    {
        std::lock_guard lock(mutex_);
        disposed_ = true;
        // Swapped out so that the senders are disposed without holding the lock.
        wrappers.swap(sendWrappers);
    }
    for (auto& [type, wrapper] : wrappers)
        wrapper->Dispose();
}

}  // namespace host
