#pragma once
// Transform: position, rotation (a quaternion; Euler angles in degrees are applied Z, then X,
// then Y) and scale relative to the parent, and the place of an object in the hierarchy. Every
// GameObject has exactly one; it cannot be removed. Children keep the order in which they were
// attached.
//
// NOT thread safe: main thread only.

#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Quaternion.h"

namespace engine {

class Transform : public Component {
public:
    // Local values, relative to the parent. Setters refuse NaN or infinite values with a
    // warning and keep the old value.
    virtual Vector3 localPosition() const { return localPosition_; }
    virtual void SetLocalPosition(Vector3 position);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion rotation);
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 scale);

    // World values, and setting them by adjusting the local ones.
    Vector3 position() const;
    void SetPosition(Vector3 position);
    Quaternion rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees);
    // The world scale, ignoring any skew that rotated parents with uneven scales make.
    Vector3 lossyScale() const;
    // The object's axes in world space.
    Vector3 right() const { return rotation() * Vector3{1, 0, 0}; }
    Vector3 up() const { return rotation() * Vector3{0, 1, 0}; }
    Vector3 forward() const { return rotation() * Vector3{0, 0, 1}; }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    // Directions: rotation only.
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(rotation()) * world;
    }

    enum class Space { World, Self };
    // Turns the forward axis towards `target` with the up axis as close to `worldUp` as can be.
    void LookAt(Vector3 target, Vector3 worldUp = {0, 1, 0});
    void LookAt(const Transform& target, Vector3 worldUp = {0, 1, 0}) {
        LookAt(target.position(), worldUp);
    }
    // Rotates by Euler angles about the object's own axes (Self) or the world's.
    void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
    void Translate(Vector3 translation, Space relativeTo = Space::Self);

    Transform* parent() const { return parent_; }
    // Moves this object under `parent` (nullptr: to the top). With worldPositionStays the
    // world position, rotation and scale are kept (the local values change); without it the
    // local values are kept and the object moves with its new parent. Refused with an error for a
    // parent that is this transform or below it. Active flags below follow the new parent.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();

    int childCount() const { return static_cast<int>(children_.size()); }
    // nullptr when out of range.
    Transform* GetChild(int index) const;
    // A descendant by name or by path of names ("Panel/Button"); nullptr when none.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;

    virtual bool isRect() const { return false; }

protected:
    Transform() = default;
    Transform(const Transform&) = default;

private:
    friend class GameObject;
    friend class World;

    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_ = Vector3::One();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace engine
