#pragma once
// The base of scene objects and components: a stable instance id and a liveness flag that weak
// references (Ref<T>) read. Destroy, DestroyImmediate, DontDestroyOnLoad and Instantiate are the
// engine's object operations; all four (Instantiate and Destroy too) are defined in World.cpp,
// beside the world that owns every scene object and runs the deferred destruction.
//
// NOT thread safe: scene objects live on the main thread. A Ref may be copied to another thread
// but only read on the main thread.

#include <cstdint>
#include <memory>

namespace engine {

class GameObject;
class Transform;

// Shared between an object and the weak references to it; outlives the object.
struct ObjectState {
    std::uint64_t id = 0;
    bool alive = true;
};

class Object {
public:
    virtual ~Object() = default;

    // Unique for the whole run, never reused; still readable through a Ref after destruction.
    std::uint64_t GetInstanceID() const { return state_->id; }
    // False once the object has been destroyed (after its OnDestroy).
    bool alive() const { return state_->alive; }
    std::shared_ptr<const ObjectState> state() const { return state_; }

    // Destroys a scene object (with its children) or a component at the end of the current
    // frame. A null or already destroyed object is ignored. The transform cannot be destroyed.
    static void Destroy(Object* object);
    // Destroys at once: OnDisable and OnDestroy run now and weak references read as gone. The
    // memory is kept until the end of the frame, so a component may destroy its own object.
    static void DestroyImmediate(Object* object);
    // Keeps the object's root object (and everything below it) alive across scene loads.
    static void DontDestroyOnLoad(Object* object);
    // Copies an object with its children and components; the copy is named with the suffix
    // "(Clone)", keeps the original's local transform values and active flags, and is placed
    // under `parent` when given. Components are copied with their copy constructor (a type that
    // cannot be copied gets a default-constructed component); weak references inside copied
    // components keep pointing at the originals. Returns nullptr for a null or dead original.
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);

protected:
    Object();
    // A copy is a new object with its own id.
    Object(const Object&);
    Object& operator=(const Object&) = delete;

private:
    friend class World;
    std::shared_ptr<ObjectState> state_;
};

}  // namespace engine
