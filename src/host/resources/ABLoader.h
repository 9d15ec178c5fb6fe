#pragma once
// ABLoader: one content bundle being loaded, or loaded. The bundle file's first 32 bytes are
// not part of the bundle; the engine opens the archive from that offset. Without an expected
// CRC-32 there is no checksum test (the resource download manager verifies what it downloads);
// with one (SetExpectedCrc, before the load starts) the engine's worker checks the whole file
// while it reads it, and a file that differs fails the load like a missing one.
//
// Asynchronous use (ResourceMgr's queue): StartLoadAsync once, then UpdateState once per frame
// while the state is Loading. UpdateState reports the engine's progress while the load runs;
// once it is done the state is Complete (the bundle is there) or Fail (complete(false) has
// been called). CallFinish then reports progress(1) and complete(true) for a Complete loader.
// Synchronous use: run the frame routine StartLoadSync, which waits for the engine's load.
//
// Callbacks may be empty; what they throw is passed on to the caller (ResourceMgr's per-frame
// step catches it). NOT thread safe: main thread only (the engine reads on its own worker).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/routine/Routine.h"

namespace host {

enum class ABLoaderState { Ready = 0, Loading = 1, Complete = 2, Fail = 3 };

class ABLoader {
public:
    using CompleteFn = std::function<void(bool)>;
    using ProgressFn = std::function<void(float)>;

    ABLoader(std::string name, std::string resPath, CompleteFn callback, ProgressFn progress);
    ABLoader(std::string name, std::string resPath);
    ~ABLoader() = default;
    ABLoader(const ABLoader&) = delete;
    ABLoader& operator=(const ABLoader&) = delete;

    const std::string& Name() const { return name; }
    const std::string& ResPath() const { return resPath; }
    ABLoaderState State() const { return state; }
    // The loaded bundle; nullptr until Complete (and after a failed load).
    const std::shared_ptr<engine::AssetBundle>& Bundle() const { return ab; }

    // The CRC-32 the bundle file must have (nullopt: not checked). Takes effect at the start of
    // the next load.
    void SetExpectedCrc(std::optional<std::int64_t> crc) { expectedCrc_ = crc; }
    const std::optional<std::int64_t>& ExpectedCrc() const { return expectedCrc_; }

    // A further caller of the same bundle: its callbacks run after the ones already held.
    void AddCallbacks(CompleteFn callback, ProgressFn progressFn);

    // Starts the engine's asynchronous load from offset 32 (logs "加载ab，name:{0}, path:{1}").
    void StartLoadAsync();
    // Frame routine: starts the load as StartLoadAsync does, waits for it and takes the bundle.
    // Ends Complete, or Fail (with an error log) when the engine gives no bundle. The loader
    // must outlive the routine.
    engine::Routine StartLoadSync();
    // One poll of the asynchronous load (see above). Does nothing unless Loading.
    void UpdateState();
    // progress(1), then complete(true).
    void CallFinish();

    // The bundle's asset names (lower case); empty without a bundle.
    std::vector<std::string> GetAllAssetNames() const;
    // Unloads the bundle, keeping the assets taken from it alive. Later loads from it fail.
    void Unload();
    std::string ToString() const { return name; }

private:
    // Members added here end in '_'; the others keep the system's own names.
    void TakeResult();

    std::string name;
    std::string resPath;
    std::optional<std::int64_t> expectedCrc_;
    CompleteFn complete;
    ProgressFn progress;
    ABLoaderState state = ABLoaderState::Ready;
    std::shared_ptr<engine::AssetBundle> ab;
    std::shared_ptr<engine::AssetBundleCreateRequest> request;
};

}  // namespace host
