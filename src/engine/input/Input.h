#pragma once
// Input: the keys and touches of the current frame.
//
// Events are injected (by tests, the input file player, or a window) and take effect at the
// input stage of the next frame (BeginFrame). Each frame applies at most one event per key and
// per finger and keeps the rest for the following frames, so a key pressed and released at the
// same moment reads as down in one frame and up in the next, and a tap as Began then Ended.
//
// Touches: a finger that began is Began for one frame, then Stationary (or Moved in a frame with
// a move event); an Ended or Canceled touch is reported for one frame and then removed. On the
// desktop the left mouse button is also touch 0.
//
// Screen positions are pixels from the bottom-left corner, y upwards.
//
// NOT thread safe: main thread only (other threads post to the main thread first).

#include <vector>

#include "engine/base/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 deltaPosition{};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

class Input {
public:
    static bool GetKeyDown(KeyCode key);  // went down in this frame
    static bool GetKey(KeyCode key);      // held
    static bool GetKeyUp(KeyCode key);    // went up in this frame
    static bool anyKeyDown();

    // With multi-touch off (SetMultiTouchEnabled(false)) only the first touch is reported.
    static int touchCount();
    static bool multiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    // The touch at `index` (0 .. touchCount()-1); a default Touch when out of range.
    static Touch GetTouch(int index);

    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();

    // Injection, applied at the next input stage.
    static void InjectKey(KeyCode key, bool down);
    static void InjectTouch(TouchPhase phase, Vector2 position, int fingerId = 0);
    // Buttons 0..2 (left, right, middle); the left button is also touch 0.
    static void InjectMouseButton(int button, bool down, Vector2 position);
    static void InjectMouseMove(Vector2 position);

    // The input stage of a frame (called by the frame loop).
    static void BeginFrame();
    // Forgets all state and queued events.
    static void Reset();
};

}  // namespace engine
