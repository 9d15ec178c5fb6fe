#pragma once
// A fresh host around one widget test: the host sandbox, an application on the virtual clock,
// a 400 x 400 screen and an overlay canvas (canvas units are pixels, its centre (200, 200)).

#include <gtest/gtest.h>

#include <string>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace testing_support {

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        HostSandbox::Enter(dir_, {});
        engine::Screen::SetResolution(400, 400);
        canvas_ = engine::GameObject::CreateUi("Canvas");
        canvas_->AddComponent<engine::Canvas>();
    }
    void TearDown() override { HostSandbox::Leave(); }

    // A child rectangle of `size` centred at `centre` (from the parent's centre).
    static engine::GameObject* Child(engine::GameObject* parent, engine::Vector2 centre,
                                     engine::Vector2 size, const std::string& name = "child") {
        engine::GameObject* go = engine::GameObject::CreateUi(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rect = go->EnsureRectTransform();
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(centre);
        return go;
    }
    void Step(int frames = 1, float dt = 0.02f) { app_.Step(frames, dt); }

    TempDir dir_;
    engine::App app_;
    engine::LogCapture log_;
    engine::GameObject* canvas_ = nullptr;
};

}  // namespace testing_support
