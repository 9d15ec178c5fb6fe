/*
 * Holds the toolkit's per-frame state in file-level variables that the two frame calls share.
 * BeforeUpdate stores the clock first, so that code run by the event pass already reads this
 * frame's values, and clears the drawn flag. BeforeDraw sets that flag, then scales and places the
 * canvases, runs the registered work and finishes with layout, so that rebuilds requested by the
 * earlier steps are handled in the same frame.
 */
#include "engine/ui/UiLoop.h"

#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace {

int g_frame = 0;
float g_time = 0;
float g_delta = 0;
bool g_drawn = false;  // BeforeDraw ran since the last BeforeUpdate
int g_layoutPasses = 0;
int g_nextWork = 1;

std::vector<std::pair<int, std::function<void()>>>& LateWork() {
    static std::vector<std::pair<int, std::function<void()>>> work;
    return work;
}

}  // namespace

void UiLoop::BeforeUpdate(int frame, float unscaledTime, float unscaledDeltaTime) {
    g_frame = frame;
    g_time = unscaledTime;
    g_delta = unscaledDeltaTime;
    g_drawn = false;
    EventSystem::Process();
}

void UiLoop::BeforeDraw() {
    if (g_drawn) return;
    // Set before the steps run, so a call back into BeforeDraw from one of them returns at once.
    g_drawn = true;
    for (CanvasScaler* scaler : CanvasScaler::Enabled())
        scaler->Handle();
    Canvas::UpdateRootCanvases();
    const auto work = LateWork();  // work may register or unregister
    for (const auto& [id, run] : work) {
        try {
            run();
        } catch (const std::exception& e) {
            Log::Error(std::string("interface update failed: ") + e.what());
        }
    }
    LayoutRebuilder::PerformPending();
    ++g_layoutPasses;
}

int UiLoop::frame() {
    return g_frame;
}

float UiLoop::unscaledTime() {
    return g_time;
}

float UiLoop::unscaledDeltaTime() {
    return g_delta;
}

int UiLoop::RegisterLateWork(std::function<void()> work) {
    const int id = g_nextWork++;
    LateWork().emplace_back(id, std::move(work));
    return id;
}

void UiLoop::Unregister(int id) {
    std::erase_if(LateWork(), [id](const auto& entry) { return entry.first == id; });
}

int UiLoop::layoutPasses() {
    return g_layoutPasses;
}

}  // namespace engine
