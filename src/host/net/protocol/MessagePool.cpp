/*
 * Sends the storage of dying list values to the calling thread's caches, and builds script
 * messages whose object and control block share one pooled block.
 */
#include "host/net/protocol/MessagePool.h"

#include <type_traits>
#include <variant>

#include "host/net/protocol/DefMessage.h"

namespace host {
namespace pool {

// HoldsList tests only index() >= 5, so an alternative appended after the vectors would pass for a
// list; the size check stops that.
static_assert(
    std::is_same_v<std::variant_alternative_t<5, MsgValue>, std::vector<MessagePtr>> &&
        std::is_same_v<std::variant_alternative_t<6, MsgValue>, std::vector<std::int32_t>> &&
        std::is_same_v<std::variant_alternative_t<7, MsgValue>, std::vector<std::string>> &&
        std::variant_size_v<MsgValue> == 8,
    "HoldsList expects the list alternatives last");

void RecycleValue(MsgValue& value) noexcept {
    if (auto* messages = std::get_if<std::vector<MessagePtr>>(&value)) {
        ListCache<MessagePtr>::Give(*messages);
    } else if (auto* ints = std::get_if<std::vector<std::int32_t>>(&value)) {
        ListCache<std::int32_t>::Give(*ints);
    } else if (auto* strings = std::get_if<std::vector<std::string>>(&value)) {
        ListCache<std::string>::Give(*strings);
    }
}

}  // namespace pool

std::shared_ptr<DefMessage> MakeDefMessage(std::int32_t msgId, std::int32_t ver) {
    // allocate_shared rebinds the allocator to its combined block type, so the BlockCache size
    // used exceeds sizeof(DefMessage).
    return std::allocate_shared<DefMessage>(pool::PoolAllocator<DefMessage>(), msgId, ver);
}

}  // namespace host
