#pragma once
// Transform: position, rotation (Euler angles in degrees, applied Z, then X, then Y) and scale
// relative to the parent, and the place of an object in the hierarchy. Every GameObject has
// exactly one; it cannot be removed. Children keep the order in which they were attached.
//
// NOT thread safe: main thread only.

#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Transform : public Component {
public:
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 position) { localPosition_ = position; }
    Vector3 localEulerAngles() const { return localEuler_; }
    void SetLocalEulerAngles(Vector3 degrees) { localEuler_ = degrees; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 scale) { localScale_ = scale; }

    // World position, and setting it by adjusting the local position.
    Vector3 position() const;
    void SetPosition(Vector3 position);
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    Transform* parent() const { return parent_; }
    // Moves this object under `parent` (nullptr: to the top). With worldPositionStays the
    // world position is kept (rotation and scale stay local). Refused with an error for a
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
    Vector3 localEuler_{};
    Vector3 localScale_ = Vector3::One();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace engine
