#pragma once
// The interface toolkit's part of each frame. The frame loop calls:
//   BeforeUpdate  after the input stage: records the frame's clock and runs the event system's
//                 pointer pass (EventSystem::Process)
//   BeforeDraw    after LateUpdate, before the interface pass and drawing: canvas scalers,
//                 root canvas placement, scroll view movement, then layout of whatever was
//                 marked for rebuild. It runs at most once per frame: a second call in the same
//                 frame (the renderer calls it too) does nothing.
// Interface components read the frame's clock here (the toolkit sits below the frame loop).
//
// NOT thread safe: main thread only.

#include <functional>

namespace engine {

class UiLoop {
public:
    static void BeforeUpdate(int frame, float unscaledTime, float unscaledDeltaTime);
    static void BeforeDraw();

    static int frame();
    static float unscaledTime();
    static float unscaledDeltaTime();

    // Work that runs in BeforeDraw before layout, every frame, while registered (scroll views'
    // movement). Returns an id for Unregister.
    static int RegisterLateWork(std::function<void()> work);
    static void Unregister(int id);
    // Layout passes run so far (for the benchmarks and tests).
    static int layoutPasses();
};

}  // namespace engine
