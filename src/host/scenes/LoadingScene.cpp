/*
 * Drives a scene change behind a loading screen that outlives it. Start reuses the screen held in
 * the static references or creates it, then starts loadScane, which loads the bundle, unloads the
 * named ones and brings in the next scene, reporting through SetProgress. The static fields are
 * the input and have to be filled before Start runs. The screen's target only rises, so a lower
 * value reported later has no effect.
 */
#include "host/scenes/LoadingScene.h"

#include <memory>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/AsyncOperation.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceMgr.h"

namespace host {
namespace {

void StripClone(engine::GameObject& object) {
    std::string name = object.name();
    const std::string clone = "(Clone)";
    // Each search starts again from the beginning, so a "(Clone)" formed by joining the text
    // around a cut is removed too.
    for (auto pos = name.find(clone); pos != std::string::npos; pos = name.find(clone))
        name.erase(pos, clone.size());
    object.SetName(name);
}

}  // namespace

void LoadingScene::Register() {
    engine::ComponentRegistry::Register<LoadingScene>("LoadingScene");
}

void LoadingScene::ResetStatics() {
    NextScene = "LoginScene";
    SceneAbName.clear();
    LoadingLayerAbName.clear();
    LoadingTipMsg.clear();
    unbundleName.clear();
    loadingLayer = nullptr;
    loadingLayerGo = nullptr;
}

void LoadingScene::SetProgress(int progress) {
    LoadingLayer* layer = loadingLayer.get();
    if (layer == nullptr) {
        _l::w("SetLoadingProgress without a loading screen: {0}", progress);
        return;
    }
    layer->progress(progress);
    if (progress >= 100) layer->SetRate(3.0f);
}

void LoadingScene::Start() {
    if (engine::GameObject* go = loadingLayerGo.get()) {
        _l::l("show loading...");
        // Reset before activation: a finished layer still has its fill at 1 and would hide itself
        // again on its next Update.
        if (LoadingLayer* layer = loadingLayer.get()) layer->resetProgress();
        go->SetActive(true);
    } else {
        // The screen is instantiated under this object's transform, so this object has to survive
        // the scene change for the screen to stay.
        engine::Object::DontDestroyOnLoad(gameObject());
        auto prefab = ResourceMgr::Instance().LoadPrefab(LoadingLayerAbName);
        engine::GameObject* go2 =
            prefab ? engine::SceneData::Instantiate(prefab, transform()) : nullptr;
        if (go2 == nullptr) {
            _l::e("LoadingScene: no loading screen template '{0}'", LoadingLayerAbName);
            loadingLayer = nullptr;
        } else {
            StripClone(*go2);
            loadingLayerGo = go2;
            loadingLayer = go2->GetComponent<LoadingLayer>();
            if (!loadingLayer) _l::e("LoadingScene: '{0}' has no LoadingLayer", LoadingLayerAbName);
        }
    }
    // Runs for both a reused and a new screen, and after resetProgress, which clears the tip. An
    // empty message therefore leaves a reused screen without a tip.
    if (LoadingLayer* layer = loadingLayer.get()) {
        layer->setMsg(LoadingTipMsg);
        layer->SetRate(0.5f);
    }
    StartRoutine([this] { return loadScane(); }, "loadScane");
}

engine::Routine LoadingScene::loadScane() {
    SetProgress(10);
    if (!SceneAbName.empty()) co_await ResourceMgr::Instance().LoadBundle(SceneAbName);

    // Stays 0 when nothing was unloaded and becomes 15 afterwards; the scene load below picks its
    // formula by it.
    int base = 0;
    if (!unbundleName.empty()) {
        // Taken out first: the scripts may start another change while this one runs.
        const std::vector<std::string> names = std::move(unbundleName);
        // A moved-from vector has an unspecified content, so it is emptied explicitly; otherwise
        // old names could be unloaded again by the next change.
        unbundleName.clear();
        const int n = static_cast<int>(names.size());
        // With three bundles the values are 5, 10 and 15, but the target already stands at 10, so
        // just the last one moves the bar.
        for (int i = 1; i <= n; ++i) {
            ResourceMgr::Instance().UnloadBundle(names[static_cast<std::size_t>(i - 1)]);
            // i / n x 100 x 0.15 in whole numbers, so that 2 of 3 is 10 and not 9.
            SetProgress(i * 15 / n);
            co_await engine::WaitForEndOfFrame();
        }
        base = 15;
    }

    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(NextScene);
    // Activation is held back before the first wait, so the new scene cannot come in until the
    // loop allows it.
    op->SetAllowSceneActivation(false);
    while (true) {
        // Tested before isDone so that an operation that is both failed and done still gets its
        // error logged.
        if (op->failed()) {
            _l::e("LoadingScene: scene '{0}' cannot be loaded: {1}", op->sceneName(), op->error());
            co_return;
        }
        if (op->isDone()) co_return;
        const float p = op->progress();
        // The routine ends right after allowing activation and does not wait for the scene to come
        // in. The target stays at 30 until someone calls SetProgress with more.
        if (p >= 0.9f) {
            op->SetAllowSceneActivation(true);
            SetProgress(30);
            if (LoadingLayer* layer = loadingLayer.get()) layer->SetRate(1.0f);
            co_return;
        }
        // At p = 0.5 this gives 15 without unloads and 22 (22.5 truncated) with them.
        SetProgress(base == 0 ? static_cast<int>(p * 30.0f) : static_cast<int>(base + p * 15.0f));
        co_await engine::WaitForEndOfFrame();
    }
}

}  // namespace host
