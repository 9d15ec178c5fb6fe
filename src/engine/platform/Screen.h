#pragma once
// The screen as the application sees it: size in pixels, orientation, the never-sleep setting,
// and the quality level. The desktop host sets the size from its command line (or the window);
// the values are plain settings that the renderer and the host read.
//
// Thread safe: the values are atomics.

namespace engine {

enum class ScreenOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

// sleepTimeout values.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

class Screen {
public:
    static int width();
    static int height();
    // Sizes of zero or less are ignored.
    static void SetResolution(int width, int height);
    static ScreenOrientation orientation();
    static void SetOrientation(ScreenOrientation orientation);
    static int sleepTimeout();
    static void SetSleepTimeout(int timeout);
    // Dots per inch; 96 on the desktop.
    static float dpi();
};

class QualitySettings {
public:
    // The current quality level, 0 .. LevelCount() - 1 (default 2).
    static int GetQualityLevel();
    // Out-of-range levels are clamped.
    static void SetQualityLevel(int level);
    static int LevelCount() { return 6; }
    // Multisample anti-aliasing of render targets: 0 (off, the default), 2, 4 or 8 samples.
    // Other values are taken down to the nearest of those (below 2: 0).
    static int antiAliasing();
    static void SetAntiAliasing(int samples);
};

}  // namespace engine
