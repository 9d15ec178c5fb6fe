/*
 * Exercises the engine's component life cycle and logs each stage, so a run can be followed from
 * its output. Start hooks up the button listeners and launches the Demo routine, which then runs
 * alongside Update across frames. Demo alone decides when the run ends, by asking the application
 * to quit.
 */
#include "SampleDirector.h"

#include <fmt/format.h>

#include "engine/app/App.h"
#include "engine/app/Time.h"
#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"

namespace gamehost {

using engine::Log;
using engine::Time;

void SampleDirector::Register() {
    engine::ComponentRegistry::Register<SampleDirector>("SampleDirector")
        .Field("template", &SampleDirector::templateAsset)
        .Field("waitSeconds", &SampleDirector::waitSeconds)
        .Field("quitAfter", &SampleDirector::quitAfter)
        .Field("logFrames", &SampleDirector::logFrames)
        .Field("buttons", &SampleDirector::buttons);
}

void SampleDirector::Awake() {
    Log::Info(fmt::format("SampleDirector: awake on '{}' in scene '{}'", name(),
                          engine::SceneManager::GetActiveSceneName()));
}

void SampleDirector::Start() {
    for (const engine::Ref<engine::Button>& button : buttons) {
        if (engine::Button* b = button.get()) {
            // The text is built now and captured by value, so the listener needs neither the
            // button nor this component when it fires.
            const std::string clicked = "SampleDirector: clicked " + b->name();
            b->onClick().AddListener([clicked] { Log::Info(clicked); });
        }
    }
    Log::Info("SampleDirector: start, routine begins");
    StartRoutine(Demo(), "demo");
}

void SampleDirector::Update() {
    // Counts this component's own updates, while the logged number is the engine's frame count;
    // the two can differ.
    if (frames_ < logFrames) {
        ++frames_;
        Log::Info(
            fmt::format("SampleDirector: frame {} at {:.3f} s", Time::frameCount(), Time::time()));
    }
}

engine::Routine SampleDirector::Demo() {
    if (quitAfter <= 0) co_return;  // runs until the application quits
    Log::Info(fmt::format("SampleDirector: waiting {:.1f} s", waitSeconds));
    co_await engine::WaitForSeconds(waitSeconds);
    Log::Info(fmt::format("SampleDirector: waited, game time {:.2f} s", Time::time()));
    if (engine::GameObject* copy = engine::SceneData::Instantiate(templateAsset, transform())) {
        Log::Info(fmt::format("SampleDirector: instantiated '{}' with {} child object(s)",
                              copy->name(), copy->transform()->childCount()));
    } else {
        // A failed copy is only logged; the routine still goes on to quit on time.
        Log::Error("SampleDirector: the template could not be instantiated");
    }
    co_await engine::WaitForEndOfFrame();
    // quitAfter is measured on the game clock, not from the end of the wait. With the defaults,
    // reaching this line at 0.52 s leaves 0.48 s; with waitSeconds 2 and quitAfter 1 the rest is
    // negative and the quit follows at once.
    const float rest = quitAfter - Time::time();
    if (rest > 0) co_await engine::WaitForSeconds(rest);
    Log::Info(fmt::format("SampleDirector: quitting after {:.2f} s", Time::time()));
    engine::App::Quit();
}

void SampleDirector::OnApplicationQuit() {
    Log::Info("SampleDirector: application quits");
}

void SampleDirector::OnDestroy() {
    Log::Info("SampleDirector: destroyed");
}

}  // namespace gamehost
