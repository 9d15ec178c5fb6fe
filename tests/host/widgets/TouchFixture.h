#pragma once
// A fresh App on the virtual clock with a 400 x 400 screen, the host sandbox around each test,
// and helpers that build interface elements and drive touch 0 through the event system.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/App.h"
#include "engine/input/Input.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

class TouchFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        testing_support::HostSandbox::Enter(dir_, {"data", "packaged", "writable", {"writable"}});
        engine::Screen::SetResolution(400, 400);
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }

    engine::GameObject* MakeCanvas(const std::string& name, int order = 0) {
        engine::GameObject* go = engine::GameObject::CreateUi(name);
        go->AddComponent<engine::Canvas>()->SetSortingOrder(order);
        go->AddComponent<engine::GraphicRaycaster>();
        return go;
    }
    // An image of the size with its centre at `centre` (relative to the parent's centre).
    static engine::GameObject* MakeImage(const std::string& name, engine::GameObject* parent,
                                         engine::Vector2 centre, engine::Vector2 size) {
        engine::GameObject* go = engine::GameObject::CreateUi(name);
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<engine::Image>();
        auto* rect = go->EnsureRectTransform();
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(centre);
        return go;
    }
    void Touch(engine::TouchPhase phase, engine::Vector2 at) {
        engine::Input::InjectTouch(phase, at);
        app.Step(1, kFrame);
    }
    // Press, move through `path`, release at the last point.
    void Gesture(std::vector<engine::Vector2> path) {
        Touch(engine::TouchPhase::Began, path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            Touch(engine::TouchPhase::Moved, path[i]);
        Touch(engine::TouchPhase::Ended, path.back());
        app.Step(1, kFrame);
    }

    testing_support::TempDir dir_;
    engine::App app;
};
