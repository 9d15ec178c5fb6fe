/*
 * Carries one bundle from a file path to a loaded engine bundle, by polling or by a frame routine.
 * Both ways begin in StartLoadAsync and end in TakeResult, which settles the state; they differ in
 * who waits and in which callbacks run. UpdateState calls back on failure only, so the owner
 * follows a Complete state with CallFinish.
 */
#include "host/resources/ABLoader.h"

#include <utility>

#include "host/logging/_l.h"
#include "host/resources/BundleFileName.h"

namespace host {

ABLoader::ABLoader(std::string name, std::string resPath, CompleteFn callback, ProgressFn progress)
    : name(std::move(name)),
      resPath(std::move(resPath)),
      complete(std::move(callback)),
      progress(std::move(progress)) {}

ABLoader::ABLoader(std::string name, std::string resPath)
    : ABLoader(std::move(name), std::move(resPath), {}, {}) {}

void ABLoader::AddCallbacks(CompleteFn callback, ProgressFn progressFn) {
    if (callback) {
        if (complete) {
            // Each addition wraps what is held, so callers a, b and c nest as ((a, b), c) and run
            // in that order. If an earlier one throws, the later ones are not called.
            complete = [first = std::move(complete), second = std::move(callback)](bool ok) {
                first(ok);
                second(ok);
            };
        } else {
            complete = std::move(callback);
        }
    }
    if (progressFn) {
        if (progress) {
            progress = [first = std::move(progress), second = std::move(progressFn)](float p) {
                first(p);
                second(p);
            };
        } else {
            progress = std::move(progressFn);
        }
    }
}

void ABLoader::StartLoadAsync() {
    _l::l("加载ab，name:{0}, path:{1}", name, resPath);
    request =
        engine::AssetBundle::LoadFromFileAsync(resPath, BundleFileName::kPrefixSize, expectedCrc_);
    state = ABLoaderState::Loading;
}

engine::Routine ABLoader::StartLoadSync() {
    StartLoadAsync();
    // A plain pointer in the wait: `request` holds the load until TakeResult, and a capture
    // that needs destroying inside a co_await expression is best avoided with GCC 12.
    engine::AssetBundleCreateRequest* pending = request.get();
    // UpdateState must not run on this loader during the wait: the state is Loading here too, so
    // it would take the result and release the request that `pending` points to.
    co_await engine::WaitUntil([pending] { return pending->isDone(); });
    TakeResult();
    // Neither outcome calls the held callbacks here; a caller of the routine reads State() or
    // Bundle() instead.
    if (state == ABLoaderState::Complete) {
        _l::l("AssetBundle = {0} 加载成功", name);
    } else {
        _l::e("AssetBundle = {0} 加载失败", name);
    }
}

void ABLoader::TakeResult() {
    // The bundle is read out before the request is released. No request counts as a failed load.
    ab = request ? request->assetBundle() : nullptr;
    request.reset();
    state = ab ? ABLoaderState::Complete : ABLoaderState::Fail;
}

void ABLoader::UpdateState() {
    if (state != ABLoaderState::Loading || !request) return;
    if (!request->isDone()) {
        if (progress) progress(request->progress());
        return;
    }
    TakeResult();
    if (state == ABLoaderState::Complete) {
        _l::l("AssetBundle = {0} 加载成功", name);
    } else {
        if (complete) complete(false);
        _l::e("AssetBundle = {0} 加载失败", name);
    }
}

void ABLoader::CallFinish() {
    // The state is not tested here, so the caller must have seen Complete first.
    if (progress) progress(1.0f);
    if (complete) complete(true);
}

std::vector<std::string> ABLoader::GetAllAssetNames() const {
    if (!ab) return {};
    return ab->GetAllAssetNames();
}

void ABLoader::Unload() {
    // The pointer and the Complete state stay as they are, so Bundle() is still non-null after
    // unloading.
    if (ab) ab->Unload(false);
}

}  // namespace host
