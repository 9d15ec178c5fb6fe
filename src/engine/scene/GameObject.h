#pragma once
// GameObject: a named scene object with a transform, active flags and components. Objects are
// owned by the scene: Create returns a pointer that stays valid until the object is destroyed
// (Object::Destroy at the end of the frame, DestroyImmediate, a scene load for objects not marked
// to survive, or the application's end). Hold a Ref<GameObject> where an object may go away.
//
// NOT thread safe: main thread only. Platform callbacks from other threads post to the main
// thread first (App::Post) and then use SendMessage.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Transform.h"

namespace engine {

class GameObject final : public Object {
public:
    // A new active top-level object with a Transform (CreateUi: with a RectTransform).
    static GameObject* Create(std::string name = "GameObject");
    static GameObject* CreateUi(std::string name);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs Awake / OnEnable / OnDisable of the components below as their active state changes;
    // making an object inactive stops the routines of its components and of those below.
    void SetActive(bool active);

    Transform* transform() const { return transform_; }
    // Makes the transform a RectTransform (keeping hierarchy and local values) and returns it.
    RectTransform* EnsureRectTransform();

    // Adds a component; Awake and OnEnable run at once when the object is active. Adding
    // RectTransform converts the transform; adding Transform returns the existing one.
    template <typename T>
    T* AddComponent();
    // Adds a component by its registered type name; nullptr (and an error in the log) when the
    // name is not registered.
    Component* AddComponent(const std::string& typeName);

    // The first component of type T (or derived), nullptr when none. Destroyed components are
    // skipped.
    template <typename T>
    T* GetComponent() const;
    Component* GetComponent(const std::string& typeName) const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    std::vector<Component*> GetComponents() const;
    // Depth first from this object; inactive objects are skipped unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // The first active object with that name, or the object at a path of names
    // ("Canvas/Panel/Button"; a leading "/" starts at a top-level object). nullptr when none.
    static GameObject* Find(std::string_view nameOrPath);

    // Calls the handler registered as `methodName` on every component of this object that has
    // one. Returns false (and logs a warning) when no component received it.
    bool SendMessage(const std::string& methodName, const std::string& value);
    // The same on the active object found by name (GameObject::Find); false when there is none.
    static bool SendMessage(const std::string& objectName, const std::string& methodName,
                            const std::string& value);

    // Marked (on the root) to survive scene loads.
    bool survivesSceneLoad() const { return dontDestroy_; }

private:
    friend class Object;
    friend class World;
    explicit GameObject(std::string name) : name_(std::move(name)) {}
    void AttachComponent(std::unique_ptr<Component> component);
    template <typename T>
    static std::unique_ptr<Component> CloneAs(const Component& original);
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool dontDestroy_ = false;
    bool destroyPending_ = false;
    bool dying_ = false;
    bool staged_ = false;  // built for a scene that is not activated yet
    std::size_t slot_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;  // [0] is the transform
};

// --- templates ---

template <typename T>
std::unique_ptr<Component> GameObject::CloneAs(const Component& original) {
    if constexpr (std::is_copy_constructible_v<T>) {
        return std::unique_ptr<Component>(new T(static_cast<const T&>(original)));
    } else if constexpr (std::is_default_constructible_v<T>) {
        return std::unique_ptr<Component>(new T());
    } else {
        return nullptr;
    }
}

template <typename T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    if constexpr (std::is_same_v<T, RectTransform>) {
        return EnsureRectTransform();
    } else if constexpr (std::is_base_of_v<Transform, T>) {
        return transform_;
    } else {
        auto component = std::make_unique<T>();
        T* raw = component.get();
        static_cast<Component*>(raw)->cloner_ = &GameObject::CloneAs<T>;
        AttachComponent(std::move(component));
        return raw;
    }
}

template <typename T>
T* GameObject::GetComponent() const {
    for (const auto& component : components_) {
        if (component->dying_) continue;
        if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& component : components_) {
        if (component->dying_) continue;
        if (auto* typed = dynamic_cast<T*>(component.get())) out.push_back(typed);
    }
    return out;
}

template <typename T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive,
                                   bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& component : components_) {
        if (component->dying_) continue;
        if (auto* typed = dynamic_cast<T*>(component.get())) {
            out.push_back(typed);
            if (firstOnly) return;
        }
    }
    for (Transform* child : transform_->children_) {
        child->gameObject()->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <typename T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

}  // namespace engine
