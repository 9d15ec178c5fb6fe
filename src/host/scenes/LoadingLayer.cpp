/*
 * Animates a progress bar towards a target that other code raises. progress and resetProgress set
 * the target, Update moves the fill after it by one step per call, and SetFill, MoveNode and
 * Report carry the new fill to the bar, the marker and the presenter. The fill is kept here and
 * not read back from the bar, so the animation also runs without interface objects.
 */
#include "host/scenes/LoadingLayer.h"

#include <string>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "host/logging/_l.h"
#include "host/upgrade/UpgradePresenter.h"

namespace host {

void LoadingLayer::Register() {
    engine::ComponentRegistry::Register<LoadingLayer>("LoadingLayer")
        .Field("txtPro", &LoadingLayer::txtPro)
        .Field("proBar", &LoadingLayer::proBar)
        .Field("txtTip", &LoadingLayer::txtTip)
        .Field("node", &LoadingLayer::node);
}

void LoadingLayer::Start() {
    if (auto* n = node.get()) nodeStartPos = n->transform()->localPosition().x;
    _l::l("LoadingLayer start===============================" + std::to_string(nodeStartPos));
    // 3 percent equals the initial target, so this lowers nothing that was set earlier.
    progress(3);
}

void LoadingLayer::progress(int pro) {
    _l::l("loading progress {0}", pro);
    if (pro <= 0) return;
    float target = static_cast<float>(pro) / 100.0f;
    if (target > 1.0f) target = 1.0f;
    if (target > currentVal) currentVal = target;
}

void LoadingLayer::Update() {
    if (fill_ < currentVal) {
        // The step is per call, not per second: rate 0.5 adds 0.005, about 200 updates for a full
        // bar. The fill may pass the target by less than one step.
        SetFill(fill_ + rate * 0.01f);
        if (auto* text = txtPro.get())
            text->SetText(std::to_string(static_cast<int>(fill_ * 100.0f)) + "%");
        // At fill 0.03 the marker stands 0.01 x 713 + 0.6 = 7.73 units from its start; at 1 the
        // formula gives 718.74, which the block below sets back to 713.
        MoveNode(nodeStartPos + (fill_ - 0.02f) * kBarLength + fill_ * 20.0f);
        Report();
    }
    // A layer shown again with its fill still at 1 would be hidden by its next Update, so
    // resetProgress has to come before reactivation.
    if (fill_ >= 1.0f) {
        MoveNode(nodeStartPos + kBarLength);
        gameObject()->SetActive(false);
    }
}

void LoadingLayer::resetProgress() {
    rate = 0.5f;
    tip_.clear();
    if (auto* text = txtTip.get()) text->SetText("");
    // Assigned directly because progress can only raise the target.
    currentVal = 0.03f;
    if (auto* text = txtPro.get()) text->SetText("0%");
    SetFill(0.03f);
    MoveNode(nodeStartPos);
    Report();
}

void LoadingLayer::setMsg(const std::string& msg) {
    if (msg.empty()) return;
    tip_ = msg;
    if (auto* text = txtTip.get()) text->SetText(msg);
}

void LoadingLayer::SetFill(float value) {
    fill_ = value > 1.0f ? 1.0f : value;
    if (auto* bar = proBar.get()) bar->SetFillAmount(fill_);
}

void LoadingLayer::MoveNode(float x) {
    auto* n = node.get();
    if (n == nullptr) return;
    engine::Vector3 p = n->transform()->localPosition();
    p.x = x;
    n->transform()->SetLocalPosition(p);
}

void LoadingLayer::Report() {
    if (auto* presenter = UpgradePresenter::Current()) presenter->Progress("loading", tip_, fill_);
}

}  // namespace host
