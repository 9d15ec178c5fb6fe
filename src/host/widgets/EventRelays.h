#pragma once
// Relays that turn animation, particle and skeletal animation events into callbacks, and the
// font look-up by tag.
//
//   AnimEventListener     onAnimEvent(aniStr) calls animEventFun(aniStr) when set
//   ParticleEventListener onParticleEvent(aniStr): for every index whose event name equals
//                         aniStr, activates that particle system's object and plays it (names
//                         without a particle system at their index are skipped)
//   RigEventListener      on its first frame subscribes to the events of the SkeletonGraphic on
//                         its object; each event calls animEventFun with the event's name
//   FontGeter             getFont(tag): the font at the index of the first equal tag; a new
//                         empty font when no tag matches or the tag has no font
//
// Animation events arrive as an animation calls them: through GameObject::SendMessage with the
// method names "onAnimEvent" and "onParticleEvent", which the two relays register.
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {
class ParticleSystem;
class SkeletonGraphic;
}  // namespace engine

namespace host {

class AnimEventListener : public engine::Component {
public:
    AnimEventListener();
    std::function<void(const std::string&)> animEventFun;
    void onAnimEvent(const std::string& aniStr);
};

class ParticleEventListener : public engine::Component {
public:
    ParticleEventListener();
    std::vector<std::string> particleEventString;
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
    void onParticleEvent(const std::string& aniStr);
};

class RigEventListener : public engine::Component {
public:
    std::function<void(const std::string&)> animEventFun;
    engine::Ref<engine::SkeletonGraphic> skeletonGraphic;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    int listener_ = 0;
};

class FontGeter : public engine::Component {
public:
    std::vector<std::string> fontTagList;
    std::vector<std::shared_ptr<const engine::FontAsset>> fonts;
    // Never null.
    std::shared_ptr<const engine::FontAsset> getFont(const std::string& fontTag) const;
};

}  // namespace host
