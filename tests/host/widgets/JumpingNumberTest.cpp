// JumpingNumber's stepping and rolling on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Text.h"
#include "host/widgets/JumpingNumber.h"
#include "support/host/HostSandbox.h"

namespace {

using engine::GameObject;
using host::JumpingNumber;

constexpr float kStep = 0.05f;

class JumpingNumberTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::HostSandbox::QuietLog(); }
    void TearDown() override { testing_support::HostSandbox::Leave(); }

    // A row of `cells` digit cells (each 20 x 30) and their spares.
    JumpingNumber* Make(int cells) {
        GameObject* row = GameObject::CreateUi("row");
        auto* number = row->AddComponent<JumpingNumber>();
        for (int i = 0; i < 2 * cells; ++i) {
            GameObject* cell = GameObject::CreateUi("cell" + std::to_string(i));
            cell->transform()->SetParent(row->transform(), false);
            static_cast<engine::RectTransform*>(cell->transform())->SetSizeDelta({20, 30});
            auto* text = cell->AddComponent<engine::Text>();
            (i < cells ? number->_numbers : number->_unactiveNumbers).emplace_back(text);
        }
        app_.Step(1, kStep);  // Start
        return number;
    }
    static std::string Shown(const JumpingNumber& n) {
        std::string s;
        for (auto it = n._numbers.rbegin(); it != n._numbers.rend(); ++it)
            s += (*it)->text();
        return s;
    }
    // Runs frames of one rolling step each and returns every number shown, in order.
    std::vector<int> Run(JumpingNumber& n, int frames) {
        std::vector<int> shown{n._curNumber};
        for (int i = 0; i < frames; ++i) {
            app_.Step(1, kStep);
            if (n._curNumber != shown.back()) shown.push_back(n._curNumber);
        }
        return shown;
    }

    engine::LogCapture log_;
    engine::App app_;
};

TEST_F(JumpingNumberTest, ShowsLeadingZerosAndRefusesMissingCells) {
    JumpingNumber* n = Make(4);
    EXPECT_TRUE(n->ready());
    EXPECT_EQ(n->_numberSize.y, 30);
    n->SetNumber(42, false);
    EXPECT_EQ(Shown(*n), "0042");

    GameObject* empty = GameObject::CreateUi("empty");
    auto* inert = empty->AddComponent<JumpingNumber>();
    app_.Step(1, kStep);
    EXPECT_FALSE(inert->ready());
    EXPECT_TRUE(log_.Contains(engine::LogSeverity::Error, "[JumpingNumber] 还未设置Text组件!"));
    inert->Change(0, 10);  // inert: nothing runs
    EXPECT_FALSE(inert->_isJumping);
}

TEST_F(JumpingNumberTest, ChangeStepsTowardsTheTarget) {
    struct Case {
        int from, to, speed;
    } cases[] = {{0, 100, 4}, {0, 5, 1}, {5, 0, -1}, {100, 0, -3}};
    for (const Case& c : cases) {
        JumpingNumber* n = Make(3);
        int completes = 0;
        n->OnComplete = [&] { ++completes; };
        n->Change(c.from, c.to);
        EXPECT_EQ(n->_speed, c.speed) << c.from << "->" << c.to;
        EXPECT_EQ(n->_different, c.to - c.from);
        const std::vector<int> shown = Run(*n, 60);
        std::vector<int> expected;
        for (int v = c.from + c.speed;; v += c.speed) {
            const bool beyond = c.speed > 0 ? v >= c.to : v <= c.to;
            expected.push_back(beyond ? c.to : v);
            if (beyond) break;
        }
        EXPECT_EQ(shown, expected) << c.from << "->" << c.to;
        EXPECT_EQ(completes, 1);
        EXPECT_FALSE(n->_isJumping);
        app_.Step(5, kStep);  // the last roll tweens end
        EXPECT_EQ(std::stoi(Shown(*n)), c.to);
        EXPECT_EQ(n->number(), c.to);
    }
}

TEST_F(JumpingNumberTest, RepeatedAndContinuedChanges) {
    JumpingNumber* n = Make(3);
    n->Change(0, 100);
    Run(*n, 5);
    const int shown = n->_curNumber;
    n->Change(0, 100);  // the same change: ignored
    EXPECT_EQ(n->_curNumber, shown);
    EXPECT_EQ(n->_speed, 4);

    // Continuing upwards from the running target keeps the start and the number shown.
    n->Change(100, 200);
    EXPECT_EQ(n->_fromNumber, 0);
    EXPECT_EQ(n->_toNumber, 200);
    EXPECT_EQ(n->_speed, 7);
    EXPECT_EQ(n->_curNumber, shown + 7) << "stepped on at once from the number shown";
    Run(*n, 60);
    EXPECT_EQ(n->_curNumber, 200);

    // A change the other way starts over from `from`.
    n->Change(150, 120);
    EXPECT_EQ(n->_fromNumber, 150);
    EXPECT_EQ(n->_speed, -1);

    // The number property rolls from the number shown.
    Run(*n, 60);
    n->SetNumber(125);
    EXPECT_EQ(n->_fromNumber, 120);
    EXPECT_EQ(n->number(), 125);
}

TEST_F(JumpingNumberTest, RollingMovesChangedDigitsOnly) {
    JumpingNumber* n = Make(2);
    n->SetNumber(9, false);
    n->_speed = 1;
    n->SetNumber(10, true);
    // Both digits changed: the old cells slide up, the spares (now visible) slide in from below.
    ASSERT_EQ(n->_tweener.size(), 4u);
    auto y = [](const engine::Ref<engine::Text>& t) {
        return static_cast<engine::RectTransform*>(t->transform())->anchoredPosition().y;
    };
    EXPECT_EQ(y(n->_numbers[0]), -30);
    app_.Step(2, kStep);
    EXPECT_EQ(y(n->_numbers[0]), 0);
    EXPECT_EQ(y(n->_unactiveNumbers[0]), 30);
    EXPECT_EQ(Shown(*n), "10");
    // Only the ones digit changes now.
    n->SetNumber(11, true);
    EXPECT_EQ(n->_tweener.size(), 2u);
    EXPECT_EQ(Shown(*n), "11");

    // A duration of 0 jumps in one step.
    n->_duration = 0;
    n->Change(11, 95);
    EXPECT_EQ(n->_speed, 84);
    EXPECT_EQ(n->_curNumber, 95);
    EXPECT_FALSE(n->_isJumping);
}

}  // namespace
