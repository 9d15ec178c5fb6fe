// One frame of the loop on the virtual clock with 1000 idle components (on 1000 objects, and
// on 10 objects of 100 each), and with 1000 routines waiting for the next frame.

#include <benchmark/benchmark.h>

#include "engine/app/App.h"
#include "engine/scene/GameObject.h"

namespace {

struct Idle : engine::Component {
    void Update() override { benchmark::DoNotOptimize(this); }
};

void FrameWithIdleComponents(benchmark::State& state) {
    engine::App app;
    const int perObject = static_cast<int>(state.range(0));
    for (int i = 0; i < 1000 / perObject; ++i) {
        engine::GameObject* go = engine::GameObject::Create("idle");
        for (int j = 0; j < perObject; ++j)
            go->AddComponent<Idle>();
    }
    app.Step(1, 1.0f / 60);  // Start runs once
    for (auto _ : state)
        app.Step(1, 1.0f / 60);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FrameWithIdleComponents)->Arg(1)->Arg(100);

void FrameWithWaitingRoutines(benchmark::State& state) {
    engine::App app;
    auto* host = engine::GameObject::Create("host")->AddComponent<Idle>();
    for (int i = 0; i < 1000; ++i) {
        host->StartRoutine([]() -> engine::Routine {
            for (;;)
                co_await engine::NextFrame();
        });
    }
    for (auto _ : state)
        app.Step(1, 1.0f / 60);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FrameWithWaitingRoutines);

}  // namespace
