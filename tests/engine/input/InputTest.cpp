/*
 * Checks how injected input becomes per-frame state, and how a text script of timed events is
 * parsed. The fixture's tests queue key, touch or mouse events, and BeginFrame is the step that
 * makes them visible; the getters then answer for that frame until the next BeginFrame. Input is
 * static state shared by the tests, so the fixture resets it before and after each one. The
 * InputScript tests use no such state: they read the parsed events or the error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/input/Input.h"
#include "engine/input/InputScript.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

// Both events are queued before the first frame, yet only one change of a key is applied per
// frame. So frame 1 shows down, frame 2 shows up and frame 3 shows neither; applying both at once
// would hide the press from code that polls.
TEST_F(InputTest, KeyPressedAndReleasedTogetherSpansTwoFrames) {
    Input::InjectKey(KeyCode::Escape, true);
    Input::InjectKey(KeyCode::Escape, false);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));  // not before the input stage
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    Input::BeginFrame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(InputTest, TouchPhasesAdvanceFrameByFrame) {
    Input::InjectTouch(TouchPhase::Began, {100, 200});
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (engine::Vector2{100, 200}));
    Input::BeginFrame();
    // Nothing was injected for this frame, so the touch leaves Began by itself.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    // Two events for one finger are spread over two frames, as with keys. The delta is taken from
    // the last position: 110 - 100 = 10.
    Input::InjectTouch(TouchPhase::Moved, {110, 200});
    Input::InjectTouch(TouchPhase::Ended, {110, 200});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (engine::Vector2{10, 0}));
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // An ended touch stays listed for the frame that reports Ended and is dropped by the next one.
    Input::BeginFrame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::GetTouch(3).fingerId, 0);  // out of range: a default touch
}

TEST_F(InputTest, LeftMouseButtonIsAlsoTouchZero) {
    Input::InjectMouseButton(0, true, {5, 6});
    Input::BeginFrame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (engine::Vector2{5, 6}));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The touch has two events waiting and needs two frames, Moved then Ended. The button has only
    // its release waiting, so it goes up one frame before the touch ends.
    Input::InjectMouseMove({7, 6});
    Input::InjectMouseButton(0, false, {7, 6});
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));  // keys and touches queue apart
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST(InputScript, ParsesEveryEventKindAndSortsByTime) {
    std::string error;
    auto events = engine::InputScript::Parse(
        "# comment\n"
        "\n"
        "2.0 quit\n"
        "0.50 touch began 100 200\r\n"
        "0.5 touch moved 1.5 2.5 1\n"
        "0.6 tap 3 4\n"
        "1 key down Escape\n"
        "1 key press a\n"
        "1.2 pause\n"
        "1.3 resume\n"
        "1.4 focus off\n"
        "1.5 button Canvas/Panel/Btn Ok\n",
        error);
    ASSERT_TRUE(events) << error;
    // Twelve lines give ten events, as the comment and the blank line yield none. The two events
    // at 0.5 and the two at 1 keep their script order.
    ASSERT_EQ(events->size(), 10u);
    using Kind = engine::InputEvent::Kind;
    EXPECT_EQ((*events)[0].kind, Kind::Touch);
    EXPECT_EQ((*events)[1].fingerId, 1);
    EXPECT_EQ((*events)[1].phase, TouchPhase::Moved);
    EXPECT_FLOAT_EQ((*events)[1].position.x, 1.5f);
    EXPECT_EQ((*events)[2].kind, Kind::Tap);
    EXPECT_EQ((*events)[3].key, KeyCode::Escape);
    EXPECT_TRUE((*events)[3].down);
    EXPECT_EQ((*events)[4].kind, Kind::KeyPress);
    EXPECT_EQ((*events)[4].key, KeyCode::A);
    EXPECT_EQ((*events)[7].kind, Kind::Focus);
    EXPECT_FALSE((*events)[7].down);
    // The path holds a space, so it runs to the end of the line.
    EXPECT_EQ((*events)[8].path, "Canvas/Panel/Btn Ok");
    EXPECT_EQ((*events)[9].kind, Kind::Quit);
    // Sorting puts quit last, but it keeps its place in the text, counting the comment and the
    // blank line.
    EXPECT_EQ((*events)[9].line, 3);
}

struct BadLine {
    const char* text;
    const char* message;
};

TEST(InputScript, RejectsBadLinesWithTheLineNumber) {
    // The messages are matched as substrings, so only the two cases that spell out a line pin its
    // number. NaN has to be refused because it compares false with every time and could not be
    // sorted.
    const BadLine cases[] = {
        {"x touch began 1 2", "line 1: expected a time"},
        {"-1 pause", "expected a time"},
        {"1.0", "an event is missing"},
        {"1 jump", "unknown event 'jump'"},
        {"1 touch wiggle 1 2", "unknown touch phase"},
        {"1 touch began 1", "needs a position"},
        {"1 key down NoKey", "unknown key 'NoKey'"},
        {"1 key hold Escape", "down, up or press"},
        {"1 focus maybe", "on or off"},
        {"1 pause now", "takes no arguments"},
        {"1 button", "needs an object path"},
        {"0 pause\n\n1 tap 1 y", "line 3: 'tap' needs a position"},
        {"nan pause", "expected a time"},
    };
    for (const BadLine& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::InputScript::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    EXPECT_FALSE(engine::InputScript::Load("/nonexistent/input.txt", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
