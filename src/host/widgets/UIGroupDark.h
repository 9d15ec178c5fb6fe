#pragma once
// UIGroupDark: darkens everything under its object (itself included), e.g. behind a dialog, and
// restores it. InitGroupDark records, for every active image, text, outline, shadow, particle
// system and skeletal animation graphic, [initial colour, dark colour]: the dark one has red,
// green and blue halved and alpha 1. Outlines and shadows use their effect colour; a particle
// system its start colour setting (dark: one colour from that setting's colour). The colours
// are recorded when the group is created and again on its first frame unless they were changed
// in between (a group in a new copy awakes before its children are active). Elements made
// under the group later are not touched; destroyed ones are skipped.
//
// NOT thread safe: main thread only.

#include "engine/ui/Image.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/Text.h"
#include "host/widgets/GroupColorMap.h"

namespace host {

class UIGroupDark : public engine::Component {
public:
    // r, g and b halved, alpha 1.
    static engine::Color Dark(engine::Color c) { return {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 1}; }

    void InitGroupDark();
    void SetGroupDark();
    void SetGroupNormal();

    GroupColorMap<engine::Image> imageColorMap;
    GroupColorMap<engine::Text> textColorMap;
    GroupColorMap<engine::Outline> outlineColorMap;
    GroupColorMap<engine::Shadow> shadowColorMap;  // shadows that are not outlines
    GroupColorMap<engine::ParticleSystem, engine::MinMaxGradient> particleColorMap;
    GroupColorMap<engine::SkeletonGraphic> rigColorMap;
    bool isInited = false;

    UIGroupDark() = default;
    // A copy (Instantiate) records the colours of its own elements.
    UIGroupDark(const UIGroupDark& other) : engine::Component(other) {}

protected:
    void Awake() override;
    void Start() override;

private:
    void Apply(int which);
    bool changed_ = false;  // set since the recording
};

}  // namespace host
