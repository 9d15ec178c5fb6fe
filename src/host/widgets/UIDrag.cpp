#include "host/widgets/UIDrag.h"

#include "host/logging/CallbackBorder.h"

namespace host {

int UIDrag::AddDelegate(Handler handler) {
    if (!handler) return 0;
    const int id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void UIDrag::RemoveDelegate(int id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void UIDrag::RemoveDelegateWhere(const std::function<bool(const Handler&)>& match) {
    std::erase_if(handlers_, [&match](const auto& entry) { return match(entry.second); });
}

void UIDrag::OnDragEvent(engine::Vector2 delta) {
    // A callback may add or remove callbacks: run the ones present when the event came.
    const auto handlers = handlers_;
    for (const auto& entry : handlers)
        CallSafely("UIDrag.OnDragEvent", entry.second, delta);
}

}  // namespace host
