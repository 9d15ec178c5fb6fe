#pragma once
// UpdateListener: a scene component that forwards the frame callbacks to the scripts. Each
// callable is set by the scripts and called only when set; an exception from one is logged.
// Main thread only, like every component.

#include <functional>

#include "engine/scene/Component.h"

namespace host {

class UpdateListener : public engine::Component {
public:
    std::function<void()> luaUpdate;
    std::function<void()> luaFixedUpdate;
    std::function<void()> luaLateUpdate;

    void Update() override { Call(luaUpdate); }
    void FixedUpdate() override { Call(luaFixedUpdate); }
    void LateUpdate() override { Call(luaLateUpdate); }

private:
    static void Call(const std::function<void()>& fn);
};

}  // namespace host
