// The renderer on SDL's software renderer at 750 x 1334:
//   UpgradeScreenFrame   one frame of the upgrade screen (background, bar, message, version and
//                        advice texts, service button; the dialogs hidden), beside
//   BareClearPresent     a bare SDL clear and present of a surface of the same size.
//                        Goal: the upgrade frame at most 3x the bare one. The counters
//                        "glyphs" and "uploads" are glyph rasterisations and texture uploads
//                        per steady frame (goal: 0).
//   InterfacePass2000    the frame (interface update, layout, meshes, drawing) of 2,000
//                        interface objects (texts, images, a scroll view with its content) with
//                        one text changing per frame (arg 1) or nothing changing (arg 0). Goal:
//                        the changing frame within 2x of the steady one; "layouts" and
//                        "meshes" count text layouts and mesh rebuilds per frame.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "engine/app/App.h"
#include "engine/asset/Font.h"
#include "engine/platform/Screen.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextGenerator.h"
#include "host/upgrade/UpgradeDialogLayer.h"
#include "host/upgrade/UpgradeLayer.h"

namespace {

constexpr int kWidth = 750, kHeight = 1334;

engine::GameObject* Child(engine::GameObject* parent, const std::string& name, engine::Vector2 at,
                          engine::Vector2 size) {
    engine::GameObject* go = engine::GameObject::CreateUi(name);
    go->transform()->SetParent(parent->transform(), false);
    auto* rect = go->EnsureRectTransform();
    rect->SetAnchoredPosition(at);
    rect->SetSizeDelta(size);
    return go;
}

void UpgradeScreenFrame(benchmark::State& state) {
    engine::Screen::SetResolution(kWidth, kHeight);
    engine::App app;
    auto renderer = engine::Renderer::Create(kWidth, kHeight);
    engine::GameObject* canvas = engine::GameObject::CreateUi("UpgradeScene");
    canvas->AddComponent<engine::Canvas>();
    Child(canvas, "Background", {0, 0}, {kWidth, kHeight})
        ->AddComponent<engine::Image>()
        ->SetColor({0.12f, 0.14f, 0.2f, 1});
    host::UpgradeLayer* layer = host::UpgradeLayer::Build(canvas);
    host::UpgradeDialogLayer::Build(canvas)->gameObject()->SetActive(false);
    layer->SetMsg("正在检查更新，请稍候…");
    layer->txtVersion->SetText("Ver:1.0.0-1.2.3 Build:20261225");
    layer->txtHealthAdvice->SetText("抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。");
    layer->proBar->SetFillAmount(0.6f);
    app.Step(1, 1.0f / 60);
    renderer->Render();  // the first frame rasterises and uploads
    const auto glyphs = engine::FontFace::rasterizations();
    const auto uploads = renderer->textureUploads();
    for (auto _ : state) {
        app.Step(1, 1.0f / 60);
        renderer->Render();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["glyphs"] = (engine::FontFace::rasterizations() - glyphs) / frames;
    state.counters["uploads"] = (renderer->textureUploads() - uploads) / frames;
}
BENCHMARK(UpgradeScreenFrame)->Unit(benchmark::kMillisecond);

void BareClearPresent(benchmark::State& state) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(BareClearPresent)->Unit(benchmark::kMillisecond);

void InterfacePass2000(benchmark::State& state) {
    engine::Screen::SetResolution(kWidth, kHeight);
    engine::App app;
    auto renderer = engine::Renderer::Create(kWidth, kHeight);
    engine::GameObject* canvas = engine::GameObject::CreateUi("Canvas");
    canvas->AddComponent<engine::Canvas>();
    // A scroll view whose content holds 200 rows of an image, a label and a shadowed text;
    // with the rest in plain rows: 2,000 interface objects in all.
    engine::GameObject* view = Child(canvas, "ScrollView", {0, 0}, {700, 1200});
    engine::GameObject* viewport = Child(view, "Viewport", {0, 0}, {700, 1200});
    viewport->AddComponent<engine::RectMask2D>();
    engine::GameObject* content = Child(viewport, "Content", {0, 0}, {700, 200 * 60});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->SetViewport(static_cast<engine::RectTransform*>(viewport->transform()));
    scroll->SetContent(static_cast<engine::RectTransform*>(content->transform()));
    engine::Text* changing = nullptr;
    int objects = 4;
    for (int row = 0; objects < 2000; ++row) {
        const float y = 6000 - 30 - row * 60.0f;
        engine::GameObject* line = Child(content, "Row", {0, y}, {680, 56});
        line->AddComponent<engine::Image>()->SetColor({0.2f, 0.25f, 0.35f, 1});
        auto* label = Child(line, "Label", {-150, 0}, {300, 50})->AddComponent<engine::Text>();
        label->SetText("第 " + std::to_string(row) + " 行 Row");
        label->SetFontSize(22);
        auto* value = Child(line, "Value", {150, 0}, {300, 50})->AddComponent<engine::Text>();
        value->SetText(std::to_string(row * 7));
        value->SetFontSize(22);
        value->gameObject()->AddComponent<engine::Shadow>();
        if (!changing) changing = value;
        objects += 3;
    }
    const bool change = state.range(0) != 0;
    for (int i = 0; i < 3; ++i) {
        app.Step(1, 1.0f / 60);
        renderer->Render();
    }
    const auto layouts = engine::layoutCount();
    const auto meshes = engine::Graphic::meshBuildCount();
    int frame = 0;
    for (auto _ : state) {
        if (change) changing->SetText(std::to_string(frame++ % 1000));
        app.Step(1, 1.0f / 60);
        renderer->Render();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["objects"] = objects;
    state.counters["layouts"] = (engine::layoutCount() - layouts) / frames;
    state.counters["meshes"] = (engine::Graphic::meshBuildCount() - meshes) / frames;
}
BENCHMARK(InterfacePass2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
