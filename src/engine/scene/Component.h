#pragma once
// Component: behaviour attached to a GameObject, with the engine's life-cycle callbacks.
//
// Life cycle, as the frame loop drives it:
//   Awake       once, when the component exists on an object active in the hierarchy (at
//               AddComponent, or later when the object becomes active);
//   OnEnable    each time it becomes enabled on an active object (after Awake);
//   Start       once, before its first FixedUpdate or Update;
//   FixedUpdate on every fixed step (0.02 game seconds), Update and LateUpdate every frame,
//   OnGUI       in the interface pass of every frame;
//   OnDisable   when it is disabled, its object becomes inactive, or before destruction;
//   OnDestroy   when it is destroyed (only when it was awoken);
//   OnApplicationPause / OnApplicationFocus / OnApplicationQuit: application events.
// Frame callbacks run for components that are enabled on objects active in the hierarchy, in the
// order the components were created. An exception leaving a callback is logged and swallowed.
//
// Routines started on a component run until they end, are stopped, or the component's object
// is destroyed or made inactive (disabling the component alone does not stop them).
//
// Message handlers are registered by name (in the constructor or Awake) and reached through
// GameObject::SendMessage; they are copied along when the object is instantiated.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/routine/RoutineScheduler.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    // The name of the component's object.
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled on an object that is active in the hierarchy (and not being destroyed).
    bool isActiveAndEnabled() const { return enabledState_; }

    // Same as gameObject()->GetComponent<T>() (defined in GameObject.h).
    template <typename T>
    T* GetComponent() const;

    // Starts a routine owned by this component. Fails (invalid handle, error logged) when the
    // object is inactive or being destroyed.
    RoutineHandle StartRoutine(Routine routine, std::string name = {});
    // Starts the routine that a callable (e.g. a lambda) returns, keeping the callable alive.
    template <typename F>
    requires std::is_invocable_r_v < Routine, std::decay_t<F>
    & > RoutineHandle StartRoutine(F&& factory, std::string name = {}) {
        if (!CanStartRoutine()) return {};
        return RoutineScheduler::Start(GetInstanceID(), std::forward<F>(factory), std::move(name));
    }
    void StopRoutine(RoutineHandle handle);
    // Stops every routine of this component started under that name.
    void StopRoutine(const std::string& name);
    void StopAllRoutines();

    using MessageHandler = std::function<void(Component& self, const std::string& value)>;
    // A later registration under the same name replaces the earlier one.
    void RegisterMessage(std::string methodName, MessageHandler handler);
    template <typename T>
    void RegisterMessage(std::string methodName, void (T::*method)(const std::string&)) {
        RegisterMessage(std::move(methodName), [method](Component& self, const std::string& v) {
            (static_cast<T&>(self).*method)(v);
        });
    }
    bool HasMessage(const std::string& methodName) const;

    // The name under which the component's type is registered; empty when it is not.
    std::string typeName() const;
    // Interface components need a RectTransform on their object; AddComponent provides it.
    virtual bool RequiresRectTransform() const { return false; }

protected:
    Component() = default;
    // The copy used by Instantiate: the enabled flag and message handlers, nothing of the
    // original's object, life-cycle state or routines.
    Component(const Component& other);

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}

private:
    friend class GameObject;
    friend class World;
    using Cloner = std::unique_ptr<Component> (*)(const Component&);

    bool CanStartRoutine() const;
    bool ReceiveMessage(const std::string& methodName, const std::string& value);

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool enabledState_ = false;  // OnEnable ran and OnDisable has not
    bool awoken_ = false;
    bool started_ = false;
    bool dying_ = false;
    bool isTransform_ = false;
    std::size_t slot_ = 0;  // index in the world's list of behaviours
    Cloner cloner_ = nullptr;
    std::vector<std::pair<std::string, MessageHandler>> messages_;
};

}  // namespace engine
