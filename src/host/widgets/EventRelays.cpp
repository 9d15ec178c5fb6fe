/*
 * Forwards engine events to callbacks or particle systems and finds fonts by tag. The animation
 * and particle relays register their handlers in the constructor, while RigEventListener
 * subscribes in Start and unsubscribes in OnDestroy.
 */
#include "host/widgets/EventRelays.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/SkeletonGraphic.h"
#include "host/logging/CallbackBorder.h"

namespace host {

AnimEventListener::AnimEventListener() {
    RegisterMessage("onAnimEvent", &AnimEventListener::onAnimEvent);
}

void AnimEventListener::onAnimEvent(const std::string& aniStr) {
    CallSafely("AnimEventListener.animEventFun", animEventFun, aniStr);
}

ParticleEventListener::ParticleEventListener() {
    RegisterMessage("onParticleEvent", &ParticleEventListener::onParticleEvent);
}

void ParticleEventListener::onParticleEvent(const std::string& aniStr) {
    // The two lists are paired by index and the shorter one sets the limit. There is no early
    // exit, so an event name listed twice plays both of its systems.
    for (std::size_t i = 0; i < particleEventString.size() && i < particles.size(); ++i) {
        if (particleEventString[i] != aniStr) continue;
        engine::ParticleSystem* particle = particles[i].get();
        if (particle == nullptr) continue;
        particle->gameObject()->SetActive(true);
        particle->Play();
    }
}

void RigEventListener::Start() {
    if (skeletonGraphic.get() == nullptr) skeletonGraphic = GetComponent<engine::SkeletonGraphic>();
    engine::SkeletonGraphic* graphic = skeletonGraphic.get();
    if (graphic == nullptr) return;
    // The listener holds a Ref instead of `this`, so an event that arrives after the relay is gone
    // finds null and does nothing.
    engine::Ref<RigEventListener> self(this);
    listener_ = graphic->onEvent().AddListener([self](std::string eventName) {
        if (RigEventListener* relay = self.get())
            CallSafely("RigEventListener.animEventFun", relay->animEventFun, eventName);
    });
}

void RigEventListener::OnDestroy() {
    if (engine::SkeletonGraphic* graphic = skeletonGraphic.get())
        graphic->onEvent().RemoveListener(listener_);
}

std::shared_ptr<const engine::FontAsset> FontGeter::getFont(const std::string& fontTag) const {
    for (std::size_t i = 0; i < fontTagList.size(); ++i) {
        if (fontTagList[i] != fontTag) continue;
        if (i < fonts.size() && fonts[i]) return fonts[i];
        // The first equal tag decides: if it has no font, later duplicates are not tried.
        break;
    }
    return std::make_shared<const engine::FontAsset>("Font", std::string(), 0);
}

}  // namespace host
