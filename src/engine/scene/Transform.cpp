/*
 * Computes world values by walking up the parent chain on each call; nothing is cached, so a
 * changed parent takes effect at once. World setters convert their argument into the parent's
 * space and go through the local setters. The hierarchy is kept as a parent pointer plus the
 * parent's ordered child list, and both sides must change together. SetParent is where the two
 * meet: it relinks, restores world values if asked, and passes the active state on through World.
 */
#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

// An axis scaled to 0 cannot be inverted; it gives 0 here, which keeps infinities and NaN out of
// the stored values.
float SafeDivide(float a, float b) {
    return b == 0 ? 0 : a / b;
}

}  // namespace

void Transform::SetLocalPosition(Vector3 position) {
    if (AcceptFinite(position, "SetLocalPosition", name())) localPosition_ = position;
}

void Transform::SetLocalRotation(Quaternion rotation) {
    // Stored at unit length, so that repeated multiplication does not let rounding errors grow
    // into a scaling effect.
    if (AcceptFinite(rotation, "SetLocalRotation", name())) localRotation_ = rotation.Normalized();
}

void Transform::SetLocalEulerAngles(Vector3 degrees) {
    if (AcceptFinite(degrees, "SetLocalEulerAngles", name()))
        localRotation_ = Quaternion::Euler(degrees);
}

void Transform::SetLocalScale(Vector3 scale) {
    if (AcceptFinite(scale, "SetLocalScale", name())) localScale_ = scale;
}

// Applies scale, then rotation, then position, and hands the result to the parent. With position
// (5, 0, 0), scale 2 and no rotation, local (1, 0, 0) becomes (7, 0, 0) in the parent's space.
// Position is read through the virtual getter, so a derived transform can compute it.
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 inParent = localPosition() + localRotation_ * Scaled(local, localScale_);
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse order, outermost parent first: x = 7 gives 7 - 5 = 2, then 2 /
// 2 = 1.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 v = Quaternion::Inverse(localRotation_) * (inParent - localPosition());
    return {SafeDivide(v.x, localScale_.x), SafeDivide(v.y, localScale_.y),
            SafeDivide(v.z, localScale_.z)};
}

// Starts at the parent, because an object's own rotation and scale do not move its origin.
Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 position) {
    if (!AcceptFinite(position, "SetPosition", name())) return;
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(position) : position);
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion rotation) {
    if (!AcceptFinite(rotation, "SetRotation", name())) return;
    // World rotation is parent * local, so local is inverse(parent) * world.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * rotation.Normalized()
                             : rotation);
}

void Transform::SetEulerAngles(Vector3 degrees) {
    if (AcceptFinite(degrees, "SetEulerAngles", name())) SetRotation(Quaternion::Euler(degrees));
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Scaled(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    if (!AcceptFinite(target, "LookAt", name()) || !AcceptFinite(worldUp, "LookAt", name())) return;
    const Vector3 direction = target - position();
    if (direction.Length() < 1e-6f) return;  // looking at itself: no direction to take
    SetRotation(Quaternion::LookRotation(direction, worldUp));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    if (!AcceptFinite(eulers, "Rotate", name())) return;
    const Quaternion turn = Quaternion::Euler(eulers);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the world case multiplies
        // the world rotation on the left.
        SetLocalRotation(localRotation_ * turn);
    } else {
        SetRotation(turn * rotation());
    }
}

void Transform::Rotate(Vector3 axis, float degrees, Space relativeTo) {
    if (!AcceptFinite(axis, "Rotate", name()) || !AcceptFinite(degrees, "Rotate", name())) return;
    const Quaternion turn = Quaternion::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self) {
        SetLocalRotation(localRotation_ * turn);
    } else {
        SetRotation(turn * rotation());
    }
}

// Self rotates the offset but does not scale it: under an unrotated parent of scale 2, a move by
// (1, 0, 0) covers 1 world unit and changes the local x by 0.5.
void Transform::Translate(Vector3 translation, Space relativeTo) {
    if (!AcceptFinite(translation, "Translate", name())) return;
    SetPosition(position() +
                (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // A cycle would make root, IsChildOf and the recursive world getters run without end.
    if (parent != nullptr && (parent == this || parent->IsChildOf(this))) {
        Log::Error("SetParent: '" + name() + "' cannot be placed under itself or its child");
        return;
    }
    if (parent != nullptr && !parent->alive()) {
        Log::Error("SetParent: the new parent of '" + name() + "' is destroyed");
        return;
    }
    // Read before relinking, since these values depend on the old parent.
    const Vector3 world = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = lossyScale();
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetRotation(worldRotation);
        // Divides out the new parent's scale: world scale 6 under a parent of scale 3 becomes
        // local scale 2.
        const Vector3 parentScale = parent_ ? parent_->lossyScale() : Vector3::One();
        localScale_ = {SafeDivide(worldScale.x, parentScale.x),
                       SafeDivide(worldScale.y, parentScale.y),
                       SafeDivide(worldScale.z, parentScale.z)};
        SetPosition(world);
    }
    // The new parent may differ in active state, so this can run Awake, OnEnable or OnDisable
    // before SetParent returns.
    if (gameObject() != nullptr) World::RefreshActive(gameObject());
}

Transform* Transform::root() {
    Transform* at = this;
    while (at->parent_ != nullptr)
        at = at->parent_;
    return at;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

// Goes down one level per name, skipping empty parts, so "Panel//Button" equals "Panel/Button".
// Among children of the same name the first is taken, without trying the others if the rest of the
// path fails below it.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    std::size_t start = 0;
    while (at != nullptr && start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* child : at->children_) {
            if (child->name() == part) {
                next = child;
                break;
            }
        }
        at = next;
    }
    // Still at the start means that the path held no names.
    return at == this ? nullptr : const_cast<Transform*>(at);
}

int Transform::GetSiblingIndex() const {
    if (parent_ == nullptr) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

// The index counts positions after this child has been taken out: in A, B, C, moving A to 1 gives
// B, A, C. Out-of-range values are clamped to the ends.
void Transform::SetSiblingIndex(int index) {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    std::erase(siblings, this);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

// The full count is one past the last position once this child is removed, and the clamp brings it
// back.
void Transform::SetAsLastSibling() {
    if (parent_ != nullptr) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// The walk starts at this transform, so it counts as a child of itself. SetParent's cycle check
// relies on the same walk.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* at = this; at != nullptr; at = at->parent_) {
        if (at == ancestor) return true;
    }
    return false;
}

}  // namespace engine
