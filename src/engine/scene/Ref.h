#pragma once
// Ref<T>: a weak reference to a scene object or component. It reads as gone (null) once the
// object has been destroyed, and keeps the object's id for comparisons and lookups after that.
// Copying is cheap (one shared pointer). Not thread safe: read it on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/scene/Object.h"

namespace engine {

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object), state_(object ? object->state() : nullptr) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : object_(other.object_), state_(other.state_) {}

    // The object, or nullptr once it is gone.
    T* get() const { return alive() ? object_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return alive(); }
    bool alive() const { return state_ && state_->alive; }
    // The object's instance id (0 for an empty reference), also after it is gone.
    std::uint64_t id() const { return state_ ? state_->id : 0; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.id() == b.id(); }

private:
    template <typename U>
    friend class Ref;
    T* object_ = nullptr;
    std::shared_ptr<const ObjectState> state_;
};

}  // namespace engine
