#pragma once
// Host objects seen from Lua: a userdata holds a LuaObjectRef, a small handle that answers
// "which object, if it is still alive?". Scene objects plug in their own weak references by
// implementing it; the ones here cover shared, weak and looked-up objects.
//
// A userdata whose object is gone stays a valid Lua value: calling a method on it or passing
// it to a host function raises a Lua error "<Class> object has been destroyed", and
// tostring() shows "<Class> (destroyed)".

#include <functional>
#include <memory>

namespace engine {

class LuaObjectRef {
public:
    virtual ~LuaObjectRef() = default;
    // The object, or nullptr once it is gone.
    virtual void* Target() const = 0;
    bool Alive() const { return Target() != nullptr; }
};

// Keeps the object alive while Lua holds it.
template <typename T>
class LuaSharedObject final : public LuaObjectRef {
public:
    explicit LuaSharedObject(std::shared_ptr<T> object) : object_(std::move(object)) {}
    void* Target() const override { return object_.get(); }
    // The shared object itself (to keep it where a host object takes shared ownership).
    const std::shared_ptr<T>& shared() const { return object_; }

private:
    std::shared_ptr<T> object_;
};

// Sees the object while its owners keep it.
template <typename T>
class LuaWeakObject final : public LuaObjectRef {
public:
    explicit LuaWeakObject(std::weak_ptr<T> object) : object_(std::move(object)) {}
    // The object lives on in its owners; the pointer stays good while they hold it.
    void* Target() const override { return object_.lock().get(); }

private:
    std::weak_ptr<T> object_;
};

// Looks the object up at every use (for example the current single instance of a manager).
template <typename T>
class LuaResolvedObject final : public LuaObjectRef {
public:
    explicit LuaResolvedObject(std::function<T*()> resolve) : resolve_(std::move(resolve)) {}
    void* Target() const override { return resolve_ ? resolve_() : nullptr; }

private:
    std::function<T*()> resolve_;
};

// The identity of a host type in the Lua registry.
template <typename T>
const void* LuaTypeKey() {
    static const char key = 0;
    return &key;
}

namespace detail {
struct LuaUserdataBox {
    LuaObjectRef* ref;
    const void* typeKey;
};
}  // namespace detail

}  // namespace engine
