#pragma once
// World: every live scene object, the component callbacks of each frame pass, and deferred
// destruction. The frame loop (engine/app) drives it; tests may call it directly.
//
// Components are visited in creation order. Objects and components created during a pass are
// visited from the next pass on; destroyed ones are skipped at once. Memory of objects destroyed
// during a frame is released by FlushDestroyed at the end of the frame.
//
// NOT thread safe: main thread only.

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

class Object;
class GameObject;
class Component;
class Transform;

class World {
public:
    // Frame passes.
    static void StartPending();  // Start for enabled components that have not started
    static void FixedUpdate();
    static void Update();  // Start (when due) then Update
    static void LateUpdate();
    static void OnGUI();
    static void BroadcastPause(bool paused);
    static void BroadcastFocus(bool focused);
    static void BroadcastQuit();

    // Runs the destructions requested with Object::Destroy, then releases dead objects' memory.
    static void FlushDestroyed();
    // Destroys every object at once, survivors included (application end, tests).
    static void DestroyAll();
    // Destroys every top-level object that is neither marked to survive nor staged for a scene
    // that is not activated yet (a scene load).
    static void DestroySceneObjects();

    // Set by the frame loop while a frame runs: memory of destroyed objects is then kept until
    // FlushDestroyed.
    static void SetInFrame(bool inFrame);
    static bool InFrame();

    static std::vector<GameObject*> RootObjects();
    // Every live object, in creation order.
    static std::vector<GameObject*> AllObjects();
    static std::size_t ObjectCount();
    static std::size_t ComponentCount();

    // Staged objects belong to a scene whose activation is held back (see SceneManager).
    static void SetStaged(GameObject* object, bool staged);

private:
    friend class Object;
    friend class GameObject;
    friend class Component;
    friend class Transform;
    static GameObject* Adopt(GameObject* object);
    static void AddBehaviour(Component* component);
    static void AttachLifecycle(Component* component);
    static void RefreshActive(GameObject* object);
    static void UpdateEnabled(Component* component);
    static void DestroyObjectNow(GameObject* object);
    static void DestroyComponentNow(Component* component);
    static void RequestDestroy(Object* object);
    static void ReleaseDead();
    static void Compact();
    static void Bury(std::unique_ptr<Component> component);
    static GameObject* CloneTree(const GameObject* source, Transform* parent, bool isRoot);
};

}  // namespace engine
