#pragma once
// LoadingLayer: the loading screen of a scripted scene change. A percentage text, a filled bar
// that glides towards a target, a tip text and a marker that travels along the bar.
//
// Every frame, while the fill is below `currentVal`, it grows by `rate` hundredths; once it has
// reached 1 the marker goes to the bar's end and the layer hides itself. The target only rises
// (progress), and never beyond 1. Every change of the bar is also reported to the upgrade
// presenter (screen "loading"), which shows it on the terminal when the host runs headless.
//
// The references come from the object template of the loading screen (type name
// "LoadingLayer", see Register); missing ones are tolerated (only the state changes).
// NOT thread safe: main thread only.

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace host {

class LoadingLayer : public engine::Component {
public:
    // The bar's length in interface units that the marker travels.
    static constexpr float kBarLength = 713.0f;

    // Registers the component type "LoadingLayer" with its fields (txtPro, proBar, txtTip,
    // node). Idempotent.
    static void Register();

    engine::Ref<engine::Text> txtPro;
    engine::Ref<engine::Image> proBar;
    engine::Ref<engine::Text> txtTip;
    engine::Ref<engine::GameObject> node;
    float nodeStartPos = 0;
    float currentVal = 0.03f;
    float rate = 0.5f;

    // Raises the target to pro / 100 (percent) when that is higher; pro <= 0 is ignored.
    void progress(int pro);
    void resetProgress();
    // Shows `msg` as the tip unless it is empty.
    void setMsg(const std::string& msg);
    void SetRate(float value) { rate = value; }

    // The bar's fill (also without a bar object).
    float fill() const { return fill_; }

protected:
    void Start() override;
    void Update() override;

private:
    void SetFill(float value);
    void MoveNode(float x);
    void Report();
    float fill_ = 0;
    std::string tip_;
};

}  // namespace host
