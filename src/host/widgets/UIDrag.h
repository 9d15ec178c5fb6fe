#pragma once
// UIDrag: reports drag movement. On each drag event every added callback receives the pointer's
// movement since the last event; all callbacks are dropped when the object is destroyed.
//
// NOT thread safe: main thread only.

#include <functional>
#include <utility>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventSystem.h"

namespace host {

class UIDrag : public engine::Component, public engine::IDragHandler {
public:
    using Handler = std::function<void(engine::Vector2)>;

    // Adds a drag callback; returns its id for RemoveDelegate. An empty callback is not added
    // (id 0).
    int AddDelegate(Handler handler);
    void RemoveDelegate(int id);
    // Removes every callback for which `match` answers true (the script face removes by the
    // function it added).
    void RemoveDelegateWhere(const std::function<bool(const Handler&)>& match);
    int delegateCount() const { return static_cast<int>(handlers_.size()); }

    // Runs the callbacks with `delta` (what a drag event does).
    void OnDragEvent(engine::Vector2 delta);
    void OnDrag(engine::PointerEventData& event) override { OnDragEvent(event.delta); }

    bool RequiresRectTransform() const override { return true; }

protected:
    void OnDestroy() override { handlers_.clear(); }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

}  // namespace host
