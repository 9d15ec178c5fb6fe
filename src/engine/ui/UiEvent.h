#pragma once
// UiEvent: the list of handlers of an interface event (a button's click). Handlers run in the
// order they were added; an exception from one is logged and the next still runs. Handlers may
// add or remove handlers while the event runs; the change applies from the next Invoke.
// Copying an event (when its object is instantiated) does not copy the handlers added in code.
//
// NOT thread safe: main thread only.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class UiEvent {
public:
    using Handler = std::function<void()>;

    UiEvent() = default;
    UiEvent(const UiEvent&) {}
    UiEvent& operator=(const UiEvent&) { return *this; }

    // Returns an id for RemoveListener.
    int AddListener(Handler handler);
    void RemoveListener(int id);
    void RemoveAllListeners() { handlers_.clear(); }
    int listenerCount() const { return static_cast<int>(handlers_.size()); }
    // `what` names the event in error messages.
    void Invoke(const std::string& what = "event");

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

}  // namespace engine
