/*
 * Connects a component to its object, to the routine scheduler and to named messages. Routines are
 * started and stopped under the component's instance id, which is how the scheduler knows their
 * owner. Message handlers sit in a small list searched by name, and ReceiveMessage runs the match
 * and keeps its exceptions from the sender.
 */
#include "engine/scene/Component.h"

#include <exception>

#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace engine {

Component::Component(const Component& other)
    : Object(other), enabled_(other.enabled_), messages_(other.messages_) {}

Transform* Component::transform() const {
    return gameObject_ ? gameObject_->transform() : nullptr;
}

const std::string& Component::name() const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    return gameObject_ ? gameObject_->name() : none;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled || isTransform_) return;
    enabled_ = enabled;
    if (gameObject_ != nullptr) World::UpdateEnabled(this);
}

bool Component::CanStartRoutine() const {
    // The null test comes first because the last one goes through gameObject_; name() in the log
    // copes with null.
    if (gameObject_ == nullptr || !alive() || dying_ || !gameObject_->activeInHierarchy()) {
        Log::Error("StartRoutine: the routine cannot start because '" + name() +
                   "' is inactive or destroyed");
        return false;
    }
    return true;
}

RoutineHandle Component::StartRoutine(Routine routine, std::string name) {
    if (!CanStartRoutine()) return {};
    return RoutineScheduler::Start(GetInstanceID(), std::move(routine), std::move(name));
}

// The handle alone selects the routine; its owner is not compared.
void Component::StopRoutine(RoutineHandle handle) {
    RoutineScheduler::Stop(handle);
}

void Component::StopRoutine(const std::string& name) {
    RoutineScheduler::Stop(GetInstanceID(), name);
}

void Component::StopAllRoutines() {
    RoutineScheduler::StopAll(GetInstanceID());
}

// Replacing in place keeps one entry per name.
void Component::RegisterMessage(std::string methodName, MessageHandler handler) {
    for (auto& entry : messages_) {
        if (entry.first == methodName) {
            entry.second = std::move(handler);
            return;
        }
    }
    messages_.emplace_back(std::move(methodName), std::move(handler));
}

// An empty handler counts as none, so registering one switches the message off.
bool Component::HasMessage(const std::string& methodName) const {
    for (const auto& entry : messages_) {
        if (entry.first == methodName && entry.second) return true;
    }
    return false;
}

bool Component::ReceiveMessage(const std::string& methodName, const std::string& value) {
    for (auto& entry : messages_) {
        if (entry.first != methodName || !entry.second) continue;
        MessageHandler handler = entry.second;  // the handler may re-register itself
        try {
            handler(*this, value);
        } catch (const std::exception& e) {
            Log::Error("SendMessage " + methodName + " on '" + name() + "' failed: " + e.what());
        } catch (...) {
            Log::Error("SendMessage " + methodName + " on '" + name() + "' failed");
        }
        // True means a handler was found, even if it threw.
        return true;
    }
    return false;
}

std::string Component::typeName() const {
    return ComponentRegistry::NameOf(*this);
}

}  // namespace engine
