#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

Vector3 RotateX(Vector3 v, float deg) {
    const float c = std::cos(deg * kDegrees), s = std::sin(deg * kDegrees);
    return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
Vector3 RotateY(Vector3 v, float deg) {
    const float c = std::cos(deg * kDegrees), s = std::sin(deg * kDegrees);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}
Vector3 RotateZ(Vector3 v, float deg) {
    const float c = std::cos(deg * kDegrees), s = std::sin(deg * kDegrees);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}
// Z first, then X, then Y.
Vector3 Rotate(Vector3 v, Vector3 euler) {
    return RotateY(RotateX(RotateZ(v, euler.z), euler.x), euler.y);
}
Vector3 Unrotate(Vector3 v, Vector3 euler) {
    return RotateZ(RotateX(RotateY(v, -euler.y), -euler.x), -euler.z);
}
float SafeDivide(float a, float b) {
    return b == 0 ? 0 : a / b;
}

}  // namespace

Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 scaled{local.x * localScale_.x, local.y * localScale_.y, local.z * localScale_.z};
    Vector3 inParent = localPosition_ + Rotate(scaled, localEuler_);
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 v = Unrotate(inParent - localPosition_, localEuler_);
    return {SafeDivide(v.x, localScale_.x), SafeDivide(v.y, localScale_.y),
            SafeDivide(v.z, localScale_.z)};
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 position) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent != nullptr && (parent == this || parent->IsChildOf(this))) {
        Log::Error("SetParent: '" + name() + "' cannot be placed under itself or its child");
        return;
    }
    if (parent != nullptr && !parent->alive()) {
        Log::Error("SetParent: the new parent of '" + name() + "' is destroyed");
        return;
    }
    const Vector3 world = position();
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr) parent_->children_.push_back(this);
    if (worldPositionStays) SetPosition(world);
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
    return at == this ? nullptr : const_cast<Transform*>(at);
}

int Transform::GetSiblingIndex() const {
    if (parent_ == nullptr) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    std::erase(siblings, this);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (parent_ != nullptr) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* at = this; at != nullptr; at = at->parent_) {
        if (at == ancestor) return true;
    }
    return false;
}

}  // namespace engine
