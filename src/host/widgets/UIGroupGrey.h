#pragma once
// UIGroupGrey: turns a group grey (e.g. a disabled button). InitGroupGrey records every active
// text, outline and shadow under the object (itself included) with [initial, grey] colours,
// grey being r = g = b = 0.299 r + 0.587 g + 0.114 b with alpha 1, and the images there.
// SetGroupGrey gives each recorded image a new material of the shader "Frame/UI/Grey" and sets
// the grey colours; SetGroupNormal removes the images' materials and restores the colours.
// Recorded when created and again on the first frame unless changed in between (as for
// UIGroupDark). Elements made under the group after the recording are not touched (they have no
// recorded colour); destroyed ones are skipped.
//
// NOT thread safe: main thread only.

#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "host/widgets/GroupColorMap.h"

namespace host {

class UIGroupGrey : public engine::Component {
public:
    static constexpr const char* kGreyShader = "Frame/UI/Grey";
    static engine::Color Grey(engine::Color c) {
        const float y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        return {y, y, y, 1};
    }

    void InitGroupGrey();
    void SetGroupGrey();
    void SetGroupNormal();

    GroupColorMap<engine::Text> textColorMap;
    GroupColorMap<engine::Outline> outlineColorMap;
    GroupColorMap<engine::Shadow> shadowColorMap;  // shadows that are not outlines
    std::vector<engine::Ref<engine::Image>> images;
    bool isInited = false;

    UIGroupGrey() = default;
    // A copy (Instantiate) records the colours of its own elements.
    UIGroupGrey(const UIGroupGrey& other) : engine::Component(other) {}

protected:
    void Awake() override;
    void Start() override;

private:
    void Apply(int which);
    bool changed_ = false;  // set since the recording
};

}  // namespace host
