#pragma once
// UiEvent: the list of handlers of an interface event (a button's click). Handlers run in the
// order they were added; an exception from one is logged and the next still runs. Handlers may
// add or remove handlers while the event runs; the change applies from the next Invoke.
// Copying an event (when its object is instantiated) does not copy the handlers added in code.
//
// NOT thread safe: main thread only.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
// Runs one handler; an exception is logged as "<what> handler failed: ..." and swallowed.
void RunHandler(const std::string& what, const std::function<void()>& run);
}  // namespace detail

class UiEvent {
public:
    using Handler = std::function<void()>;

    UiEvent() = default;
    UiEvent(const UiEvent&) {}
    UiEvent& operator=(const UiEvent&) { return *this; }

    // Returns an id for RemoveListener.
    int AddListener(Handler handler);
    void RemoveListener(int id);
    // Removes every handler that `match` accepts (a binding finds the handlers it added for a
    // script's function this way).
    void RemoveListeners(const std::function<bool(const Handler&)>& match) {
        std::erase_if(handlers_, [&](const auto& entry) { return match(entry.second); });
    }
    void RemoveAllListeners() { handlers_.clear(); }
    int listenerCount() const { return static_cast<int>(handlers_.size()); }
    // `what` names the event in error messages.
    void Invoke(const std::string& what = "event");

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

// The same for events with values (a scroll bar's value, a drop-down's choice).
template <typename... Args>
class UiValueEvent {
public:
    using Handler = std::function<void(Args...)>;

    UiValueEvent() = default;
    UiValueEvent(const UiValueEvent&) {}
    UiValueEvent& operator=(const UiValueEvent&) { return *this; }

    int AddListener(Handler handler) {
        const int id = nextId_++;
        handlers_.emplace_back(id, std::move(handler));
        return id;
    }
    void RemoveListener(int id) {
        std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
    }
    void RemoveListeners(const std::function<bool(const Handler&)>& match) {
        std::erase_if(handlers_, [&](const auto& entry) { return match(entry.second); });
    }
    void RemoveAllListeners() { handlers_.clear(); }
    int listenerCount() const { return static_cast<int>(handlers_.size()); }
    void Invoke(const std::string& what, Args... args) {
        const auto handlers = handlers_;
        for (const auto& entry : handlers) {
            // Not a structured binding: clang 14 cannot capture those in the lambda.
            const Handler& handler = entry.second;
            if (!handler) continue;
            detail::RunHandler(what, [&] { handler(args...); });
        }
    }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

}  // namespace engine
