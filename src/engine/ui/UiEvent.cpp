/*
 * Keeps the handlers of an event under ids that count up from 1 and calls them through RunHandler,
 * so a throwing handler cannot stop the rest.
 */
#include "engine/ui/UiEvent.h"

#include <algorithm>
#include <exception>

#include "engine/base/Log.h"

namespace engine {

int UiEvent::AddListener(Handler handler) {
    // Ids are not reused, so removing a stale id matches nothing.
    const int id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void UiEvent::RemoveListener(int id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void UiEvent::Invoke(const std::string& what) {
    const auto handlers = handlers_;  // handlers may change the list
    for (const auto& [id, handler] : handlers) {
        if (handler) detail::RunHandler(what, handler);
    }
}

void detail::RunHandler(const std::string& what, const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        Log::Error(what + " handler failed: " + e.what());
    } catch (...) {
        Log::Error(what + " handler failed");
    }
}

}  // namespace engine
