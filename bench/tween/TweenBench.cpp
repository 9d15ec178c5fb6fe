// 10,000 running position tweens with an ease, stepped one frame at a time by the tween
// manager, beside a plain loop that computes the same eased values and writes the same
// transforms, in one run. One operation is one frame of all 10,000 updates. Reported:
// items_per_second (position updates per second) and allocs_per_op (C++ heap allocations per
// frame once running) for each, and vsPlainLoop (BM_TweensVsPlainLoop): the tween frames per
// second over the plain loop's, the two run in turn (the goal is at least 0.5 and no
// allocation per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "engine/app/App.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweens.h"

namespace {

constexpr int kTweens = 10000;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kDuration = 2.0f;
constexpr engine::Ease kEase = engine::Ease::InOutQuad;

// The objects moved (the App that owns the world is made by each benchmark).
struct Scene {
    std::vector<engine::Transform*> transforms;
    std::vector<engine::Vector3> ends;
    Scene() {
        transforms.reserve(kTweens);
        for (int i = 0; i < kTweens; ++i) {
            engine::Transform* t = engine::GameObject::Create("t")->transform();
            t->SetLocalPosition({static_cast<float>(i % 100), static_cast<float>(i / 100), 0});
            transforms.push_back(t);
            ends.push_back({static_cast<float>(i % 7), 5, static_cast<float>(i % 3)});
        }
    }
};

// The same work by hand: each object's loop time, its eased progress and the interpolated
// position written to the transform.
struct PlainLoop {
    Scene& scene;
    std::vector<engine::Vector3> starts;
    std::vector<float> times = std::vector<float>(kTweens, 0.0f);
    explicit PlainLoop(Scene& s) : scene(s) {
        for (auto* t : scene.transforms)
            starts.push_back(t->localPosition());
    }
    void Frame() {
        for (std::size_t i = 0; i < kTweens; ++i) {
            float& time = times[i];
            time = std::fmod(time + kDt, kDuration);
            const float eased = engine::EaseValue(kEase, time / kDuration);
            scene.transforms[i]->SetLocalPosition(
                engine::TweenLerp(starts[i], scene.ends[i], eased));
        }
        benchmark::ClobberMemory();
    }
};

// The tweens of the same objects, running (every one has captured its start).
void StartTweens(Scene& scene) {
    engine::TweenManager::Reserve(kTweens);
    for (std::size_t i = 0; i < kTweens; ++i) {
        engine::tweens::LocalMove(*scene.transforms[i], scene.ends[i], kDuration)
            ->SetEase(kEase)
            .SetLoops(-1, engine::LoopType::Restart);
    }
    engine::TweenManager::Step(kDt, kDt);
}

void TweenFrame() {
    engine::TweenManager::Step(kDt, kDt);
    benchmark::ClobberMemory();
}

void BM_PlainLoop(benchmark::State& state) {
    engine::App app;
    Scene scene;
    PlainLoop plain(scene);
    const bench::AllocWindow allocs;
    for (auto _ : state)
        plain.Frame();
    allocs.Report(state, static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_TweenManager(benchmark::State& state) {
    engine::App app;
    Scene scene;
    StartTweens(scene);
    const bench::AllocWindow allocs;
    for (auto _ : state)
        TweenFrame();
    allocs.Report(state, static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters["running"] = engine::TweenManager::ActiveCount();
    engine::TweenManager::Clear();
}
BENCHMARK(BM_TweenManager)->Unit(benchmark::kMicrosecond);

// The ratio: one tween frame and one plain frame in turn, each timed by the thread's CPU
// clock, so that a shared machine's changing load falls on both alike. vsPlainLoop is the tween
// frames per second over the plain loop's.
void BM_TweensVsPlainLoop(benchmark::State& state) {
    engine::App app;
    Scene tweened;
    Scene plainScene;
    StartTweens(tweened);
    PlainLoop plain(plainScene);
    double tweenSeconds = 0, plainSeconds = 0;
    const bench::AllocWindow allocs;
    for (auto _ : state) {
        {
            const bench::ThreadCpuTimer timer;
            TweenFrame();
            tweenSeconds += timer.Seconds();
        }
        {
            const bench::ThreadCpuTimer timer;
            plain.Frame();
            plainSeconds += timer.Seconds();
        }
    }
    allocs.Report(state, static_cast<double>(state.iterations()));
    if (tweenSeconds > 0) state.counters["vsPlainLoop"] = plainSeconds / tweenSeconds;
    engine::TweenManager::Clear();
}
BENCHMARK(BM_TweensVsPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
