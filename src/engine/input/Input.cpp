/*
 * Keeps one process-wide input state with two sides: queues that the Inject functions fill, and
 * the current frame's keys, touches and mouse position that the getters read. BeginFrame is the
 * step that moves events from the first side to the second, so an injected event stays invisible
 * until then. Mouse buttons are handled as key codes, and the left one also feeds the touch queue
 * as finger 0.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <set>

namespace engine {
namespace {

struct KeyEvent {
    KeyCode key;
    bool down;
};

struct TouchEvent {
    TouchPhase phase;
    Vector2 position;
    int fingerId;
};

struct InputState {
    // `held` lasts from frame to frame; `down` and `up` hold only the changes of the current
    // frame.
    std::set<KeyCode> held, down, up;
    std::deque<KeyEvent> keyQueue;
    std::vector<Touch> touches;
    std::deque<TouchEvent> touchQueue;
    Vector2 mouse{};
    // Only the latest injected position is kept; unlike button events, mouse positions are not
    // queued.
    Vector2 pendingMouse{};
};

InputState& I() {
    static InputState state;
    return state;
}

// Relies on the mouse key codes being consecutive: button 2 is Mouse0 + 2.
KeyCode MouseKey(int button) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

void ApplyTouch(InputState& s, const TouchEvent& event) {
    auto it = std::find_if(s.touches.begin(), s.touches.end(),
                           [&](const Touch& t) { return t.fingerId == event.fingerId; });
    // A move of an unknown finger also starts a touch, so a finger is first seen as Began. A
    // second Began for a known finger restarts its record in place, keeping its index.
    if (event.phase == TouchPhase::Began || it == s.touches.end()) {
        if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Canceled) {
            if (it == s.touches.end()) return;  // the end of a touch that never began
        }
        Touch touch;
        touch.fingerId = event.fingerId;
        touch.position = event.position;
        touch.phase = TouchPhase::Began;
        if (it == s.touches.end()) {
            s.touches.push_back(touch);
        } else {
            *it = touch;
        }
        return;
    }
    // The delta needs the old position, so it comes first: from (10, 10) to (13, 10) gives (3, 0).
    it->deltaPosition = event.position - it->position;
    it->position = event.position;
    it->phase = event.phase;
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) {
    return I().down.count(key) != 0;
}
bool Input::GetKey(KeyCode key) {
    return I().held.count(key) != 0;
}
bool Input::GetKeyUp(KeyCode key) {
    return I().up.count(key) != 0;
}
bool Input::anyKeyDown() {
    return !I().down.empty();
}

namespace {
std::atomic<bool> gMultiTouch{true};
}  // namespace

int Input::touchCount() {
    const int count = static_cast<int>(I().touches.size());
    // Only the reported count is capped; the other touches are still tracked and count again once
    // multi-touch is back on.
    return gMultiTouch.load(std::memory_order_relaxed) ? count : std::min(count, 1);
}

bool Input::multiTouchEnabled() {
    return gMultiTouch.load(std::memory_order_relaxed);
}

void Input::SetMultiTouchEnabled(bool enabled) {
    gMultiTouch.store(enabled, std::memory_order_relaxed);
}

Touch Input::GetTouch(int index) {
    const auto& touches = I().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) return {};
    return touches[static_cast<std::size_t>(index)];
}

bool Input::GetMouseButtonDown(int button) {
    return GetKeyDown(MouseKey(button));
}
bool Input::GetMouseButton(int button) {
    return GetKey(MouseKey(button));
}
bool Input::GetMouseButtonUp(int button) {
    return GetKeyUp(MouseKey(button));
}
Vector2 Input::mousePosition() {
    return I().mouse;
}

void Input::InjectKey(KeyCode key, bool down) {
    I().keyQueue.push_back({key, down});
}

void Input::InjectTouch(TouchPhase phase, Vector2 position, int fingerId) {
    I().touchQueue.push_back({phase, position, fingerId});
}

void Input::InjectMouseButton(int button, bool down, Vector2 position) {
    if (button < 0 || button > 2) return;
    InputState& s = I();
    s.pendingMouse = position;
    InjectKey(MouseKey(button), down);
    if (button == 0) InjectTouch(down ? TouchPhase::Began : TouchPhase::Ended, position, 0);
}

void Input::InjectMouseMove(Vector2 position) {
    InputState& s = I();
    s.pendingMouse = position;
    // `held` is only as fresh as the last BeginFrame, so a press still in the queue counts too.
    // Otherwise a press and a move injected between the same two frames would lose the move.
    const bool held = s.held.count(KeyCode::Mouse0) != 0 ||
                      std::any_of(s.keyQueue.begin(), s.keyQueue.end(), [](const KeyEvent& e) {
                          return e.key == KeyCode::Mouse0 && e.down;
                      });
    if (held) InjectTouch(TouchPhase::Moved, position, 0);
}

void Input::BeginFrame() {
    InputState& s = I();
    s.down.clear();
    s.up.clear();
    s.mouse = s.pendingMouse;
    // Last frame's ended touches go; the others rest unless an event moves them.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& touch : s.touches) {
        touch.phase = TouchPhase::Stationary;
        touch.deltaPosition = {};
    }

    std::set<KeyCode> changed;
    std::deque<KeyEvent> laterKeys;
    // Press, release and press of one key queued together take three frames: down, up, down. Once
    // a key has changed, its remaining events wait in order while other keys go on.
    for (const KeyEvent& event : s.keyQueue) {
        if (changed.count(event.key) != 0) {
            laterKeys.push_back(event);
            continue;
        }
        const bool isHeld = s.held.count(event.key) != 0;
        // A dropped event does not use up the key's turn: for a held key, a repeated press
        // followed by a release still gives the release in this frame.
        if (event.down == isHeld) continue;  // no change: a repeat or a release of a free key
        changed.insert(event.key);
        if (event.down) {
            s.held.insert(event.key);
            s.down.insert(event.key);
        } else {
            s.held.erase(event.key);
            s.up.insert(event.key);
        }
    }
    // The leftovers are gathered apart because growing the queue inside the loop would invalidate
    // its iterators.
    s.keyQueue = std::move(laterKeys);

    std::set<int> moved;
    std::deque<TouchEvent> laterTouches;
    for (const TouchEvent& event : s.touchQueue) {
        if (moved.count(event.fingerId) != 0) {
            laterTouches.push_back(event);
            continue;
        }
        // Unlike a key, a finger uses its turn on whatever event comes first, even one that
        // ApplyTouch ignores. Began and two moves queued together therefore spread over three
        // frames.
        moved.insert(event.fingerId);
        ApplyTouch(s, event);
    }
    s.touchQueue = std::move(laterTouches);
}

void Input::Reset() {
    I() = InputState{};
    // The flag lives outside InputState, so replacing the state does not restore it.
    gMultiTouch.store(true, std::memory_order_relaxed);
}

}  // namespace engine
