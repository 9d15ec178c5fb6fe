#pragma once
// LuaSvrGameObject: the component on the proxy object "LuaSvrProxy" that drives the Lua
// manager every frame.
//
// Every frame it calls `onUpdate` when set. When its object is destroyed and `onDestroy` is set,
// it first stops every frame routine of the component and then calls `onDestroy`. When the
// application quits it logs "OnApplicationQuit". Its first-frame hook does nothing. A callback
// that throws is logged and swallowed.
//
// NOT thread safe: main thread only, like every component.

#include <functional>

#include "engine/scene/Component.h"

namespace host {

class LuaSvrGameObject final : public engine::Component {
public:
    LuaSvrGameObject() = default;

    std::function<void()> onUpdate;
    std::function<void()> onDestroy;

protected:
    void Start() override {}
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
};

}  // namespace host
