/*
 * Keeps process-wide display and quality settings in file-local atomics, which static getters load
 * and static setters store, so no lock and no setup call is needed. Storing a value only records
 * it: nothing here resizes a window or notifies a reader.
 */
#include "engine/platform/Screen.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

std::atomic<int> gWidth{720};
std::atomic<int> gHeight{1280};
std::atomic<ScreenOrientation> gOrientation{ScreenOrientation::Portrait};
std::atomic<int> gSleepTimeout{SleepTimeout::SystemSetting};
std::atomic<int> gQuality{2};
std::atomic<int> gAntiAliasing{0};

}  // namespace

int Screen::width() {
    return gWidth.load();
}
int Screen::height() {
    return gHeight.load();
}

void Screen::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0) return;
    gWidth.store(width);
    gHeight.store(height);
}

ScreenOrientation Screen::orientation() {
    return gOrientation.load();
}
void Screen::SetOrientation(ScreenOrientation orientation) {
    gOrientation.store(orientation);
}
int Screen::sleepTimeout() {
    return gSleepTimeout.load();
}
void Screen::SetSleepTimeout(int timeout) {
    gSleepTimeout.store(timeout);
}
float Screen::dpi() {
    return 96.0f;
}

int QualitySettings::GetQualityLevel() {
    return gQuality.load();
}
void QualitySettings::SetQualityLevel(int level) {
    gQuality.store(std::clamp(level, 0, LevelCount() - 1));
}
int QualitySettings::antiAliasing() {
    return gAntiAliasing.load();
}
void QualitySettings::SetAntiAliasing(int samples) {
    // Tested from the largest step down, so a request lands on the highest step it reaches: 100
    // gives 8, 6 gives 4, and 1 or a negative number gives 0.
    gAntiAliasing.store(samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0);
}

}  // namespace engine
