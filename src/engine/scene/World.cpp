/*
 * Owns the game objects and drives their lifecycle: cloning, activation, destruction and the
 * per-frame callbacks. Objects and non-transform components sit in two lists in creation order,
 * and each entry's slot_ is its index there. Destruction first marks things dying, runs the
 * callbacks, then leaves null holes in the lists and moves the memory to graveyard lists.
 * ReleaseDead frees that memory outside a frame and when no Hold exists, so pointers used further
 * up the call stack stay readable. Compact closes the holes under the same Hold rule.
 */
#include "engine/scene/World.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

// How many times one flush (or DestroyAll) goes round again for objects that the OnDestroy
// callbacks of the previous round destroyed or created. A chain of callbacks ends well within
// it; a callback that destroys or creates objects on every call would otherwise never let the
// flush end. What is left after the last round stays: FlushDestroyed's queue waits for the next
// flush, DestroyAll's late roots stay in the world.
constexpr int kDestroyRounds = 16;

struct WorldState {
    std::vector<std::unique_ptr<GameObject>> objects;  // creation order; null once destroyed
    std::vector<Component*> behaviours;                // non-transform components; null = gone
    // Number of null entries in each list, which Compact uses to decide when closing the gaps pays
    // off.
    std::size_t objectHoles = 0;
    std::size_t behaviourHoles = 0;
    // Held as Refs, because a queued object may be destroyed by another route before the flush
    // reaches it.
    std::vector<Ref<Object>> pendingDestroy;
    // Graveyard: already marked not alive, but the memory stays until ReleaseDead may free it.
    std::vector<std::unique_ptr<GameObject>> deadObjects;
    std::vector<std::unique_ptr<Component>> deadComponents;
    // Number of Hold objects in existence. It is a counter and not a flag because passes,
    // activations and destructions nest through callbacks.
    int iterating = 0;
    bool inFrame = false;
    std::uint64_t nextId = 1;
};

WorldState& W() {
    static WorldState state;
    return state;
}

// Blocks ReleaseDead and Compact for its lifetime, so neither object memory nor list indices
// change under a running loop. Not copyable, since a copy would lower the counter without having
// raised it.
struct Hold {
    Hold() { ++W().iterating; }
    ~Hold() { --W().iterating; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

std::string Label(const Component& component) {
    std::string type = component.typeName();
    if (type.empty()) type = "component";
    return type + " on '" + component.name() + "'";
}

// Runs one callback and turns an exception into a log entry, so a failing component does not cut
// short the pass or destruction it is part of.
template <typename F>
void Guarded(Component* component, const char* callback, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Error(std::string(callback) + " of " + Label(*component) + " failed: " + e.what());
    } catch (...) {
        Log::Error(std::string(callback) + " of " + Label(*component) + " failed");
    }
}

}  // namespace

// --- Object ---

Object::Object() : state_(std::make_shared<ObjectState>()) {
    state_->id = W().nextId++;
}

// A copy gets its own state and id. Sharing the state would make destroying the original mark the
// copy dead as well.
Object::Object(const Object&) : Object() {}

void Object::Destroy(Object* object) {
    World::RequestDestroy(object);
}

// Callbacks have run by the time this returns, but the memory is freed later if a frame or a Hold
// is in progress.
void Object::DestroyImmediate(Object* object) {
    if (object == nullptr || !object->alive()) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        World::DestroyObjectNow(go);
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        World::DestroyComponentNow(component);
    }
    World::ReleaseDead();
}

void Object::DontDestroyOnLoad(Object* object) {
    if (object == nullptr || !object->alive()) return;
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (go == nullptr) {
        if (auto* component = dynamic_cast<Component*>(object)) go = component->gameObject();
    }
    if (go == nullptr) return;
    // The mark goes on the root, because DestroySceneObjects looks at roots alone and destroys
    // whole trees.
    GameObject* root = go->transform()->root()->gameObject();
    if (root != go) {
        Log::Warning("DontDestroyOnLoad works on top-level objects; '" + root->name() +
                     "' above '" + go->name() + "' now survives scene loads");
    }
    root->dontDestroy_ = true;
}

// Copies one object and then recurses into its children. The top copy is inactive and stays so
// until Instantiate sets its flag, so the callbacks of the whole tree wait for that moment.
GameObject* World::CloneTree(const GameObject* source, Transform* parent, bool isRoot) {
    GameObject* copy = GameObject::Create(isRoot ? source->name() + "(Clone)" : source->name());
    if (isRoot) copy->SetActive(false);  // built inactive: Awake runs once everything is there
    copy->SetTag(source->tag());
    const Transform* from = source->transform();
    Transform* to = copy->transform();
    if (from->isRect()) {
        auto* rectFrom = static_cast<const RectTransform*>(from);
        RectTransform* rectTo = copy->EnsureRectTransform();
        rectTo->SetAnchorMin(rectFrom->anchorMin());
        rectTo->SetAnchorMax(rectFrom->anchorMax());
        rectTo->SetPivot(rectFrom->pivot());
        rectTo->SetSizeDelta(rectFrom->sizeDelta());
        to = rectTo;
    }
    to->SetLocalPosition(from->localPosition());
    to->SetLocalRotation(from->localRotation());
    to->SetLocalScale(from->localScale());
    // A child is linked below its inactive parent before its components are attached, so it is not
    // active in the hierarchy at that point. Its own flag is copied separately and counts once the
    // root is activated.
    if (parent != nullptr) {
        to->SetParent(parent, false);
        copy->SetActive(source->activeSelf());
    }
    // A rectangle keeps its place relative to its anchors in the new parent.
    if (from->isRect()) {
        static_cast<RectTransform*>(to)->SetAnchoredPosition(
            static_cast<const RectTransform*>(from)->anchoredPosition());
    }
    for (Component* component : source->GetComponents()) {
        if (component == source->transform()) continue;
        // Components being destroyed are skipped silently; one without a cloner is skipped with a
        // warning and the rest is still copied.
        if (component->dying_ || !component->cloner_) {
            if (!component->dying_) {
                Log::Warning("Instantiate: " + Label(*component) + " cannot be copied");
            }
            continue;
        }
        std::unique_ptr<Component> clone = component->cloner_(*component);
        if (!clone) {
            Log::Warning("Instantiate: " + Label(*component) + " cannot be copied");
            continue;
        }
        // Passed on so that the copy can itself be instantiated.
        clone->cloner_ = component->cloner_;
        copy->AttachComponent(std::move(clone));
    }
    for (int i = 0; i < from->childCount(); ++i) {
        GameObject* child = from->GetChild(i)->gameObject();
        if (child->alive()) CloneTree(child, copy->transform(), false);
    }
    return copy;
}

GameObject* Object::Instantiate(const GameObject* original, Transform* parent) {
    if (original == nullptr || !original->alive()) {
        Log::Error("Instantiate: the original object is null or destroyed");
        return nullptr;
    }
    // A destroyed parent is treated as none: the copy ends up at the top level.
    if (parent != nullptr && !parent->alive()) parent = nullptr;
    GameObject* copy = World::CloneTree(original, nullptr, true);
    if (parent != nullptr) copy->transform()->SetParent(parent, false);
    // Comes last, when the tree is complete and in place. If the original's own flag is off, the
    // copy stays inactive and no Awake runs.
    copy->SetActive(original->activeSelf());
    return copy;
}

// --- registration ---

void World::Compact() {
    WorldState& w = W();
    // ForEachEnabled walks the behaviours by index, so entries must not shift while a Hold exists.
    if (w.iterating > 0) return;
    // Needs more than 32 holes that also make up more than half of the list: with 100 entries, 40
    // holes are left alone and 51 are closed. This spreads the cost of moving entries and
    // renumbering slots over many destructions.
    if (w.objectHoles > 32 && w.objectHoles * 2 > w.objects.size()) {
        std::erase_if(w.objects, [](const std::unique_ptr<GameObject>& o) { return !o; });
        for (std::size_t i = 0; i < w.objects.size(); ++i)
            w.objects[i]->slot_ = i;
        w.objectHoles = 0;
    }
    if (w.behaviourHoles > 32 && w.behaviourHoles * 2 > w.behaviours.size()) {
        std::erase(w.behaviours, nullptr);
        for (std::size_t i = 0; i < w.behaviours.size(); ++i)
            w.behaviours[i]->slot_ = i;
        w.behaviourHoles = 0;
    }
}

// Takes ownership of the pointer; the caller must not delete it. The slot is the index that
// destruction later uses to find the owner.
GameObject* World::Adopt(GameObject* object) {
    WorldState& w = W();
    object->slot_ = w.objects.size();
    w.objects.emplace_back(object);
    return object;
}

void World::AddBehaviour(Component* component) {
    WorldState& w = W();
    component->slot_ = w.behaviours.size();
    w.behaviours.push_back(component);
}

// Runs Awake once per component, at the first moment its object is active. awoken_ is set before
// the call, so a nested activation from inside Awake does not run it again. On an inactive object
// nothing happens until RefreshActive comes back here.
void World::AttachLifecycle(Component* component) {
    GameObject* go = component->gameObject_;
    if (go->activeInHierarchy_ && !go->dying_ && !component->awoken_) {
        component->awoken_ = true;
        Guarded(component, "Awake", [&] { component->Awake(); });
    }
    UpdateEnabled(component);
}

// Compares the state the component should have with the one last reported and runs OnEnable or
// OnDisable on a change. Callers set the flags first and then call this; repeated calls without a
// change do nothing.
void World::UpdateEnabled(Component* component) {
    GameObject* go = component->gameObject_;
    const bool want = component->enabled_ && component->awoken_ && !component->dying_ &&
                      go != nullptr && go->activeInHierarchy_ && !go->dying_;
    if (want == component->enabledState_) return;
    // Stored before the callback, so a nested call from OnEnable or OnDisable does not report the
    // same change twice.
    component->enabledState_ = want;
    if (component->isTransform_) return;
    if (want) {
        Guarded(component, "OnEnable", [&] { component->OnEnable(); });
    } else {
        Guarded(component, "OnDisable", [&] { component->OnDisable(); });
    }
}

// Recomputes whether the object is active in the hierarchy and carries a change down the tree. An
// unchanged result ends the walk, because the children depend on this object's state and theirs is
// then still right.
void World::RefreshActive(GameObject* object) {
    Hold hold;
    Transform* parent = object->transform_->parent_;
    const bool parentActive = parent == nullptr || parent->gameObject_->activeInHierarchy_;
    const bool now = object->activeSelf_ && parentActive && !object->dying_;
    if (now == object->activeInHierarchy_) return;
    // Set before the callbacks, which therefore see the new state.
    object->activeInHierarchy_ = now;
    // Index loops: callbacks may add components or children.
    for (std::size_t i = 0; i < object->components_.size(); ++i) {
        Component* component = object->components_[i].get();
        if (component->dying_) continue;
        if (now) {
            AttachLifecycle(component);
        } else {
            UpdateEnabled(component);
            // Going inactive stops the component's routines; UpdateEnabled by itself does not.
            RoutineScheduler::StopAll(component->GetInstanceID());
        }
        // The nested call has already brought the components and children to the newer state;
        // going on would overwrite it with the old one.
        if (object->activeInHierarchy_ != now) return;  // a callback changed it again
    }
    // Works on a copy because callbacks may move or destroy children. Each is checked again before
    // use, and the Hold keeps destroyed ones readable.
    std::vector<Transform*> children = object->transform_->children_;
    for (Transform* child : children) {
        if (child->alive() && child->parent_ == object->transform_) {
            RefreshActive(child->gameObject_);
        }
    }
}

// --- destruction ---

void World::RequestDestroy(Object* object) {
    if (object == nullptr || !object->alive()) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // A second request for a queued object is dropped. A component may be queued twice; the
        // alive check in DestroyComponentNow ignores the repeat.
        if (go->destroyPending_) return;
        go->destroyPending_ = true;
    }
    if (auto* transform = dynamic_cast<Transform*>(object)) {
        Log::Error("Destroy: the transform of '" + transform->name() +
                   "' cannot be destroyed; destroy its object instead");
        return;
    }
    W().pendingDestroy.emplace_back(object);
}

// Destroys an object with everything below it in three passes, so OnDisable has run on the whole
// tree before the first OnDestroy, and the tree is still linked during both.
void World::DestroyObjectNow(GameObject* object) {
    if (object == nullptr || !object->alive() || object->dying_) return;
    Hold hold;
    // 1. Everything below is dying: OnDisable runs and routines stop, top-down.
    std::vector<GameObject*> tree;
    std::vector<GameObject*> stack{object};
    // Children are pushed in reverse so that they come off the stack in sibling order: A with
    // children B and C gives A, B, C.
    while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        // A branch that is already being destroyed further up the call stack is left to that call.
        if (go->dying_) continue;
        go->dying_ = true;
        tree.push_back(go);
        for (auto it = go->transform_->children_.rbegin(); it != go->transform_->children_.rend();
             ++it) {
            stack.push_back((*it)->gameObject_);
        }
    }
    for (GameObject* go : tree) {
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* component = go->components_[i].get();
            // The object's dying_ flag makes the wanted state false, so this runs OnDisable on
            // components that were enabled. The component's own dying_ stays unset, as the next
            // pass uses it to tell what it has handled.
            UpdateEnabled(component);
            RoutineScheduler::StopAll(component->GetInstanceID());
        }
        go->activeInHierarchy_ = false;
    }
    // 2. OnDestroy of every awoken component, top-down.
    for (GameObject* go : tree) {
        for (std::size_t i = 0; i < go->components_.size(); ++i) {
            Component* component = go->components_[i].get();
            // Covers a component whose own destruction is still under way, so its OnDestroy does
            // not run twice.
            if (component->dying_) continue;
            component->dying_ = true;
            // A component that never ran Awake gets no OnDestroy either.
            if (component->awoken_ && !component->isTransform_) {
                Guarded(component, "OnDestroy", [&] { component->OnDestroy(); });
            }
            RoutineScheduler::StopAll(component->GetInstanceID());  // started in OnDestroy
        }
    }
    // 3. Off the hierarchy and the world's lists; the memory waits in the graveyard.
    if (Transform* parent = object->transform_->parent_) {
        // Only the top of the tree is unlinked from a living parent; links inside the dead tree
        // remain.
        std::erase(parent->children_, object->transform_);
        object->transform_->parent_ = nullptr;
    }
    WorldState& w = W();
    for (GameObject* go : tree) {
        for (auto& component : go->components_) {
            component->state_->alive = false;
            // The slot is used only if it really holds this component, so that another one's entry
            // is not cleared.
            if (!component->isTransform_ && component->slot_ < w.behaviours.size() &&
                w.behaviours[component->slot_] == component.get()) {
                w.behaviours[component->slot_] = nullptr;
                ++w.behaviourHoles;
            }
        }
        go->state_->alive = false;
        if (go->slot_ < w.objects.size() && w.objects[go->slot_].get() == go) {
            // Moving the owner out leaves null in the list, which is the hole that the other loops
            // skip.
            w.deadObjects.push_back(std::move(w.objects[go->slot_]));
            ++w.objectHoles;
        }
    }
}

void World::DestroyComponentNow(Component* component) {
    if (component == nullptr || !component->alive() || component->dying_) return;
    if (component->isTransform_) {
        Log::Error("DestroyImmediate: the transform of '" + component->name() +
                   "' cannot be destroyed; destroy its object instead");
        return;
    }
    Hold hold;
    // Set first, so that UpdateEnabled sees the component as unwanted and OnDisable comes before
    // OnDestroy.
    component->dying_ = true;
    UpdateEnabled(component);
    RoutineScheduler::StopAll(component->GetInstanceID());
    if (component->awoken_) Guarded(component, "OnDestroy", [&] { component->OnDestroy(); });
    // Catches routines started by OnDisable or OnDestroy.
    RoutineScheduler::StopAll(component->GetInstanceID());
    component->state_->alive = false;
    WorldState& w = W();
    if (component->slot_ < w.behaviours.size() && w.behaviours[component->slot_] == component) {
        w.behaviours[component->slot_] = nullptr;
        ++w.behaviourHoles;
    }
    auto& list = component->gameObject_->components_;
    // Searched after the callbacks, which may have changed the list. Ownership moves to the
    // graveyard, so the pointer stays readable for callers until ReleaseDead.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == component) {
            w.deadComponents.push_back(std::move(*it));
            list.erase(it);
            break;
        }
    }
}

void World::ReleaseDead() {
    WorldState& w = W();
    // In a frame or under a Hold this does nothing; the graveyard waits for a later call.
    if (w.inFrame || w.iterating > 0) return;
    // Destructors of components may destroy more; release until nothing is left.
    while (!w.deadObjects.empty() || !w.deadComponents.empty()) {
        // The batch is moved out before it is freed, so destructors that destroy more fill fresh
        // lists for the next round. Components go first, while an owner in the same batch still
        // exists.
        auto objects = std::move(w.deadObjects);
        auto components = std::move(w.deadComponents);
        w.deadObjects.clear();
        w.deadComponents.clear();
        components.clear();
        objects.clear();
    }
    Compact();
}

// Carries out the requests queued by Destroy. Requests made by callbacks meanwhile land in the
// emptied queue and are handled in the next round: if A's OnDestroy destroys B, A goes in round
// one and B in round two.
void World::FlushDestroyed() {
    WorldState& w = W();
    for (int round = 0; round < kDestroyRounds && !w.pendingDestroy.empty(); ++round) {
        auto pending = std::move(w.pendingDestroy);
        w.pendingDestroy.clear();
        for (auto& ref : pending) {
            if (Object* object = ref.get()) {
                if (auto* go = dynamic_cast<GameObject*>(object)) {
                    DestroyObjectNow(go);
                } else if (auto* component = dynamic_cast<Component*>(object)) {
                    DestroyComponentNow(component);
                }
            }
        }
    }
    // ReleaseDead refuses to work inside a frame, so the flag is lowered for the call and put
    // back. A Hold still prevents the release.
    const bool inFrame = w.inFrame;
    w.inFrame = false;
    ReleaseDead();
    w.inFrame = inFrame;
}

// Takes every root, including staged ones and those marked to survive scene loads. Further rounds
// pick up roots that OnDestroy callbacks created.
void World::DestroyAll() {
    WorldState& w = W();
    for (int round = 0; round < kDestroyRounds; ++round) {
        std::vector<GameObject*> roots = RootObjects();
        if (roots.empty()) break;
        for (GameObject* go : roots)
            DestroyObjectNow(go);
    }
    w.pendingDestroy.clear();
    const bool inFrame = w.inFrame;
    w.inFrame = false;
    ReleaseDead();
    w.inFrame = inFrame;
}

// Works on a snapshot of the roots. DestroyObjectNow checks each again, so one already destroyed
// by an earlier callback is skipped.
void World::DestroySceneObjects() {
    for (GameObject* go : RootObjects()) {
        if (!go->dontDestroy_ && !go->staged_) DestroyObjectNow(go);
    }
    ReleaseDead();
}

// While set, ReleaseDead keeps memory back and SceneManager parks synchronous loads.
void World::SetInFrame(bool inFrame) {
    W().inFrame = inFrame;
}
bool World::InFrame() {
    return W().inFrame;
}

// Living top-level objects in creation order, active or not. The pointers do not own the objects.
std::vector<GameObject*> World::RootObjects() {
    std::vector<GameObject*> roots;
    for (auto& object : W().objects) {
        if (object && object->alive() && !object->dying_ &&
            object->transform_->parent_ == nullptr) {
            roots.push_back(object.get());
        }
    }
    return roots;
}

std::vector<GameObject*> World::AllObjects() {
    std::vector<GameObject*> all;
    for (auto& object : W().objects) {
        if (object && object->alive() && !object->dying_) all.push_back(object.get());
    }
    return all;
}

// For a component that its caller has already taken out of its object. No callback runs here; it
// is marked dead and its memory follows the graveyard rules.
void World::Bury(std::unique_ptr<Component> component) {
    component->state_->alive = false;
    W().deadComponents.push_back(std::move(component));
    ReleaseDead();
}

// Unlike AllObjects, this still counts an object whose destruction has begun but not finished.
std::size_t World::ObjectCount() {
    std::size_t count = 0;
    for (auto& object : W().objects)
        count += (object && object->alive()) ? 1 : 0;
    return count;
}

std::size_t World::ComponentCount() {
    std::size_t count = 0;
    for (Component* c : W().behaviours)
        count += (c && c->alive()) ? 1 : 0;
    return count;
}

void World::SetStaged(GameObject* object, bool staged) {
    if (object != nullptr) object->staged_ = staged;
}

// --- frame passes ---

namespace {

// Visits the enabled behaviours in list order. The end is fixed beforehand: with 10 entries at the
// start, one added by a callback gets index 10 and waits for the next pass. Entries are read by
// index each time, because such an addition may reallocate the list.
template <typename F>
void ForEachEnabled(F&& visit) {
    WorldState& w = W();
    Hold hold;
    const std::size_t count = w.behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = w.behaviours[i];
        if (component == nullptr || !component->isActiveAndEnabled()) continue;
        visit(component);
    }
}

}  // namespace

// Component's private callbacks are reached through World's friendship; the lambdas below are
// defined inside World's members for that reason.

void World::StartPending() {
    ForEachEnabled([](Component* c) {
        if (c->started_) return;
        // Set before the call, so a Start that throws is not repeated in the next frame.
        c->started_ = true;
        Guarded(c, "Start", [&] { c->Start(); });
    });
    // Placed after the pass, because the Hold inside ForEachEnabled would make it return at once.
    Compact();
}

void World::FixedUpdate() {
    ForEachEnabled([](Component* c) {
        // A component enabled since the last start pass is left out until its Start has run.
        if (!c->started_) return;
        Guarded(c, "FixedUpdate", [&] { c->FixedUpdate(); });
    });
    Compact();
}

void World::Update() {
    ForEachEnabled([](Component* c) {
        // Covers components enabled after StartPending, for instance by an Update earlier in this
        // pass, so that Start still comes before the first Update.
        if (!c->started_) {
            c->started_ = true;
            Guarded(c, "Start", [&] { c->Start(); });
            // Start may have disabled or destroyed the component, in which case Update must not
            // follow.
            if (!c->isActiveAndEnabled()) return;
        }
        Guarded(c, "Update", [&] { c->Update(); });
    });
    Compact();
}

void World::LateUpdate() {
    ForEachEnabled([](Component* c) {
        if (!c->started_) return;
        Guarded(c, "LateUpdate", [&] { c->LateUpdate(); });
    });
    Compact();
}

void World::OnGUI() {
    // No started_ check here or in the broadcasts below: an enabled component can get these
    // callbacks before its Start.
    ForEachEnabled([](Component* c) { Guarded(c, "OnGUI", [&] { c->OnGUI(); }); });
    Compact();
}

void World::BroadcastPause(bool paused) {
    ForEachEnabled([&](Component* c) {
        Guarded(c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    });
    Compact();
}

void World::BroadcastFocus(bool focused) {
    ForEachEnabled([&](Component* c) {
        Guarded(c, "OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
    });
    Compact();
}

// Reaches enabled components of active objects; disabled ones are not told about the quit.
void World::BroadcastQuit() {
    ForEachEnabled(
        [](Component* c) { Guarded(c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); }); });
    Compact();
}

}  // namespace engine
