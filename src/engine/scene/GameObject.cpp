/*
 * Creates game objects, attaches components to them and looks both up by name. An object's
 * transform is owned by components_[0] and transform_ is a plain pointer to it, so code that
 * replaces one must replace the other. New behaviours pass through AttachComponent, which stores
 * them and then hands them to World for their lifecycle. Components being destroyed can still sit
 * in components_ with dying_ set, which is why lookups test that flag. String type names are
 * resolved through ComponentRegistry.
 */
#include "engine/scene/GameObject.h"

#include <exception>

#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/World.h"

namespace engine {

// Transform and RectTransform have private constructors; GameObject is their friend.
GameObject* GameObject::Create(std::string name) {
    auto* object = World::Adopt(new GameObject(std::move(name)));
    auto transform = std::unique_ptr<Transform>(new Transform());
    transform->isTransform_ = true;
    transform->gameObject_ = object;
    // The transform does not go through AttachComponent, so its flags and owner are set by hand
    // here.
    transform->awoken_ = true;
    // Taken before the move below, which empties the unique_ptr.
    object->transform_ = transform.get();
    object->components_.push_back(std::move(transform));
    World::UpdateEnabled(object->transform_);
    return object;
}

GameObject* GameObject::CreateUi(std::string name) {
    GameObject* object = Create(std::move(name));
    object->EnsureRectTransform();
    return object;
}

// Swaps the plain transform for a new RectTransform in place; an object that already has one is
// left as it is. Pointers obtained from transform() before the swap refer to the old, dying
// transform, so fetch it again afterwards.
RectTransform* GameObject::EnsureRectTransform() {
    if (transform_->isRect()) return static_cast<RectTransform*>(transform_);
    Transform* old = transform_;
    auto rect = std::unique_ptr<RectTransform>(new RectTransform());
    rect->isTransform_ = true;
    rect->gameObject_ = this;
    rect->awoken_ = true;
    rect->localRotation_ = old->localRotation_;
    rect->localScale_ = old->localScale_;
    rect->parent_ = old->parent_;
    rect->SetLocalPosition(old->localPosition());
    // Both directions of the hierarchy must move: the child list here, then each child's parent_,
    // which would otherwise still point at the old transform.
    rect->children_ = std::move(old->children_);
    old->children_.clear();
    for (Transform* child : rect->children_)
        child->parent_ = rect.get();
    if (rect->parent_ != nullptr) {
        // Overwriting the parent's entry, rather than removing and appending, keeps this object's
        // position among its siblings.
        for (Transform*& sibling : rect->parent_->children_) {
            if (sibling == old) sibling = rect.get();
        }
    }
    old->parent_ = nullptr;
    transform_ = rect.get();
    // The old transform dies like a destroyed component; its memory waits for the flush.
    std::unique_ptr<Component> oldOwned = std::move(components_.front());
    // Reuses slot 0, so the transform remains the first component.
    components_.front() = std::move(rect);
    World::UpdateEnabled(transform_);
    old->dying_ = true;
    World::UpdateEnabled(old);
    World::Bury(std::move(oldOwned));
    return static_cast<RectTransform*>(transform_);
}

void GameObject::SetActive(bool active) {
    if (!alive() || dying_ || activeSelf_ == active) return;
    // Stored before the refresh, since World works from the object's flags. Repeated calls with
    // the same value return above and trigger no callbacks.
    activeSelf_ = active;
    World::RefreshActive(this);
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
    if (!alive() || dying_) {
        Log::Error("AddComponent: '" + name_ + "' is destroyed");
        return;
    }
    // Converted first, so the component already finds a RectTransform when its lifecycle starts.
    if (component->RequiresRectTransform()) EnsureRectTransform();
    Component* raw = component.get();
    // The owner and the list entry are set before AttachLifecycle, because Awake and OnEnable may
    // run inside that call and use them.
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    World::AddBehaviour(raw);
    World::AttachLifecycle(raw);
}

Component* GameObject::AddComponent(const std::string& typeName) {
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (type == nullptr) {
        Log::Error("AddComponent: '" + typeName + "' is not a registered component type (on '" +
                   name_ + "')");
        return nullptr;
    }
    // The registered factory calls the AddComponent<T> template, so creation by name follows the
    // same path as creation by type.
    return type->create(*this);
}

Component* GameObject::GetComponent(const std::string& typeName) const {
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (type == nullptr) return nullptr;
    for (const auto& component : components_) {
        // The type test is a dynamic_cast, so a component derived from the named type matches too;
        // the earliest in the list wins.
        if (!component->dying_ && type->is(*component)) return component.get();
    }
    return nullptr;
}

// Returns a snapshot, so the caller may add or remove components while walking it.
std::vector<Component*> GameObject::GetComponents() const {
    std::vector<Component*> out;
    for (const auto& component : components_) {
        if (!component->dying_) out.push_back(component.get());
    }
    return out;
}

namespace {

// The parts are views into path and must not outlive its characters. Empty parts are dropped:
// "/Canvas//Button/" gives "Canvas" and "Button".
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

GameObject* GameObject::Find(std::string_view nameOrPath) {
    const bool fromTop = !nameOrPath.empty() && nameOrPath.front() == '/';
    std::vector<std::string_view> parts = SplitPath(nameOrPath);
    // An empty string or one made only of slashes names nothing; parts.front() below relies on
    // this check.
    if (parts.empty()) return nullptr;
    std::vector<GameObject*> candidates;
    if (fromTop) {
        candidates = World::RootObjects();
    } else {
        // Without a leading slash the first name may match at any depth, not just at the top.
        candidates = World::AllObjects();
    }
    for (GameObject* candidate : candidates) {
        if (!candidate->activeInHierarchy_ || candidate->name_ != parts.front()) continue;
        Transform* at = candidate->transform_;
        // Walks down one name per level, taking the first active child that matches. There is no
        // backtracking within a candidate, but a failed walk moves on to the next candidate.
        for (std::size_t i = 1; at != nullptr && i < parts.size(); ++i) {
            Transform* next = nullptr;
            for (Transform* child : at->children_) {
                if (child->gameObject_->name_ == parts[i] &&
                    child->gameObject_->activeInHierarchy_) {
                    next = child;
                    break;
                }
            }
            at = next;
        }
        if (at != nullptr) return at->gameObject_;
    }
    return nullptr;
}

bool GameObject::SendMessage(const std::string& methodName, const std::string& value) {
    bool received = false;
    // Copy: a handler may add or destroy components.
    std::vector<Ref<Component>> receivers;
    for (const auto& component : components_) {
        if (!component->dying_ && component->HasMessage(methodName)) {
            receivers.emplace_back(component.get());
        }
    }
    for (auto& receiver : receivers) {
        // Empty when an earlier handler destroyed this component. Components added by a handler
        // are not in the list and miss this message.
        if (Component* component = receiver.get()) {
            // The call stands left of ||, so later receivers still run after one has returned
            // true.
            received = component->ReceiveMessage(methodName, value) || received;
        }
    }
    if (!received) {
        Log::Warning("SendMessage " + methodName + " has no receiver on '" + name_ + "'");
    }
    return received;
}

bool GameObject::SendMessage(const std::string& objectName, const std::string& methodName,
                             const std::string& value) {
    // Accepts a path as well as a name, and reaches only objects that are active in the hierarchy.
    GameObject* target = Find(objectName);
    if (target == nullptr) {
        Log::Warning("SendMessage " + methodName + ": no active object named '" + objectName + "'");
        return false;
    }
    return target->SendMessage(methodName, value);
}

}  // namespace engine
