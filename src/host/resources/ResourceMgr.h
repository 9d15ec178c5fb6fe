#pragma once
// ResourceMgr: loads content bundles and hands out the assets in them (object templates,
// sprites, textures, audio clips, animation clips) and the Lua scripts packed into them.
//
// Bundles load asynchronously through a queue advanced once per frame by Update (readyList ->
// loadingList -> loadedList; waiting bundles start while MAX_LOAD_COUNT or fewer load, so at
// most MAX_LOAD_COUNT + 1 = 21 load at once), or one at a time through the LoadBundle frame
// routines. The file of a bundle is the one the resource download manager names
// (GetRealFilePath); the engine reads it from byte offset 32. When a bundle has loaded, the
// names of its assets are cached so that a later request names only the asset:
//   "...prefab" -> prefabs, "...png"/"...jpg" -> images, "...wav"/"...mp3" -> audioClips
//   (the first bundle to list a name keeps it), "...bytes" -> a packed script archive
//   (ScriptArchive.h, little-endian) unpacked into scriptContents at once.
// Bundles stay loaded until UnloadBundle / UnLoadAllBundle / Dispose; unloading keeps the
// assets already taken, the name caches and the scripts. In the FileSystem run mode no bundles
// are used and every operation gives nothing (LoadBundleAsync still reports success).
//
// Failures are reported, not raised: error logs and null results; asynchronous forms call
// their completion with nullptr (false for bundles). A bundle that fails to load, and any
// error escaping the per-frame step (which then drops every waiting and loading request
// without callbacks), reach the scripts as the host event "LoadResError" with "pos" "[0x2]"
// or "[0x1]" through ScriptEventHook.
//
// A second asynchronous request for a bundle that is still waiting or loading joins the first:
// both callers' callbacks run once the load ends.
//
// Lifetime: a single instance created on first use (logging "初始化ResourceMgr"); Dispose
// unloads every bundle and drops it, and the next Instance() starts empty. Routines that are
// suspended across a Dispose end without touching the new instance.
// NOT thread safe: main thread only; the engine reads files on its own workers.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/routine/Routine.h"
#include "host/resources/ABAssetLoader.h"
#include "host/resources/ABLoader.h"
#include "host/resources/ScriptArchive.h"

namespace host {

class ResourceMgr : public std::enable_shared_from_this<ResourceMgr> {
public:
    // Waiting bundles start while this many or fewer are loading: at most 21 load at once.
    static constexpr int MAX_LOAD_COUNT = 20;

    using Script = std::shared_ptr<const std::string>;
    template <class T>
    using AssetCallback = std::function<void(std::shared_ptr<const T>)>;

    static ResourceMgr& Instance();
    // UnLoadAllBundle on the instance if there is one, then forgets it.
    static void Dispose();

    // Which file a bundle is read from. Default: ResourceDownloadMgr::GetRealFilePath. Tests and
    // tools may install another source; an empty function restores the default.
    using FilePathSource = std::function<std::string(const std::string& bundleName)>;
    static void SetFilePathSource(FilePathSource source);
    // The CRC-32 that a bundle's whole file must have before it loads (the value its manifest
    // records), or nullopt to load it unchecked. Default: none, every file loads unchecked.
    // With a source, asynchronous and routine loads check the file on the engine's worker as
    // they read it (one pass over the bytes); a file that differs fails like a missing one
    // (complete(false), "LoadResError" "[0x2]"). A source that throws fails the load too.
    using CrcSource = std::function<std::optional<std::int64_t>(const std::string& bundleName)>;
    static void SetCrcSource(CrcSource source);
    // The routine that makes a bundle current before DownloadAndLoadBundle loads it. Default:
    // ResourceDownloadMgr::VerifyAssetsBundle.
    using VerifySource = std::function<engine::Routine(const std::string& bundleName)>;
    static void SetVerifySource(VerifySource source);

    // --- bundles ---------------------------------------------------------------------------
    // The per-frame step: advance loading bundles, start waiting ones, advance asset requests.
    void Update();
    void LoadBundleAsync(const std::string& assetBundleName, ABLoader::CompleteFn complete,
                         ABLoader::ProgressFn progress = {});
    // Queues every name; `progress` receives the number of completions so far (successes and
    // failures alike) and `finished` runs once all have arrived. Nothing for an empty list.
    void LoadBundlesAsync(const std::vector<std::string>& assetBundleNames,
                          std::function<void(int)> progress, std::function<void()> finished);
    // Frame routines: load one bundle (from the download manager's file, or `realFilePath`),
    // then wait one end of frame. Nothing in the FileSystem mode or for a loaded bundle.
    engine::Routine LoadBundle(std::string assetBundleName);
    engine::Routine LoadBundle(std::string assetBundleName, std::string realFilePath);
    // Runs the download manager's VerifyAssetsBundle to its end, then loads as LoadBundle.
    engine::Routine DownloadAndLoadBundle(std::string assetBundleName);
    // The loaded bundle's loader, or nullptr.
    std::shared_ptr<ABLoader> GetABLoader(const std::string& abName) const;
    void UnloadBundle(const std::vector<std::string>& abs);
    // A loaded bundle is unloaded and forgotten; an unknown name does nothing.
    void UnloadBundle(const std::string& item);
    void UnLoadAllBundle();

    // --- assets (names compared in lower case) ----------------------------------------------
    std::shared_ptr<const engine::TemplateAsset> LoadPrefab(const std::string& prefabPath);
    void LoadPrefabAsync(const std::string& prefabPath,
                         AssetCallback<engine::TemplateAsset> complete);
    // "Assets/" is put in front unless the path starts with "Assets".
    std::shared_ptr<const engine::Sprite> LoadSprite(const std::string& path);
    void LoadSpriteAsync(const std::string& path, AssetCallback<engine::Sprite> complete);
    std::shared_ptr<const engine::Texture2D> LoadTexture2D(const std::string& path);
    void LoadTexture2DAsync(const std::string& path, AssetCallback<engine::Texture2D> complete);
    std::shared_ptr<const engine::AudioClip> LoadAudioClip(const std::string& path);
    void LoadAudioClipAsync(const std::string& path, AssetCallback<engine::AudioClip> complete);
    // The clip `clipName` among the sub-assets of `fbxPath` in the loaded bundle `abPath`.
    std::shared_ptr<const engine::AnimationClip> LoadSubAnimtionClip(const std::string& abPath,
                                                                     const std::string& fbxPath,
                                                                     const std::string& clipName);
    void LoadSubAnimtionClipAsync(const std::string& abPath, const std::string& fbxPath,
                                  const std::string& clipName,
                                  AssetCallback<engine::AnimationClip> complete);
    bool isExistImg(const std::string& path) const;
    // The script bytes held for exactly this module name, or nullptr.
    Script LoadScript(const std::string& fileName) const;
    // Reads the configuration script archive at `configPath` (big-endian, "Assets.Modular."
    // removed from the names) into the scripts.
    void cacheConfigEntity(const std::string& configPath);

    // --- state, for the screens and tests ----------------------------------------------------
    int ReadyCount() const { return static_cast<int>(readyList.size()); }
    int LoadingCount() const { return static_cast<int>(loadingList.size()); }
    int LoadedCount() const { return static_cast<int>(loadedList.size()); }
    int AssetRequestCount() const { return static_cast<int>(assetLoaderList.size()); }
    bool IsLoaded(const std::string& abName) const { return loadedList.count(abName) != 0; }

    ResourceMgr(const ResourceMgr&) = delete;
    ResourceMgr& operator=(const ResourceMgr&) = delete;
    ResourceMgr() = default;
    ~ResourceMgr();

private:
    using LoaderList = std::vector<std::pair<std::string, std::shared_ptr<ABLoader>>>;

    static bool IsFileSystemMode();
    static std::string RealFilePath(const std::string& bundleName);
    static std::optional<std::int64_t> ExpectedCrc(const std::string& bundleName);
    static std::string ImageKey(const std::string& path);
    static std::string LowerKey(const std::string& path);
    static engine::Routine LoadBundleRoutine(std::weak_ptr<ResourceMgr> owner, std::string name,
                                             std::string realFilePath, bool fromManager);
    static engine::Routine DownloadAndLoadRoutine(std::weak_ptr<ResourceMgr> owner,
                                                  std::string name);

    void UpdateLoading();
    void StartWaiting();
    void UpdateAssetRequests();
    void CacheAssetNames(const ABLoader& loader);
    void CachePackedScripts(const std::shared_ptr<engine::AssetBundle>& bundle,
                            const std::string& assetName);
    // Stores every script of a packed archive in scriptContents and logs
    // `label` + ",总文件数:" + count + ",解析文件数:" + entries read.
    void StoreScripts(std::string_view bytes, ScriptArchive::Endian endian, std::string_view strip,
                      const std::string& label);
    bool LoadingIsFull() const;

    // One kind of cached asset: the name cache that maps its key to the bundle holding it, how a
    // requested path becomes that key, the operation that starts its "bundle not find" log
    // line ("Async" appended for the asynchronous form) and the type named by a failed read.
    struct AssetRule {
        const char* operation;
        std::map<std::string, std::string> ResourceMgr::*cache;
        std::string (*key)(const std::string& path);
        // What the "bundle not find :" line names, from the cached bundle name ("" when the
        // cache has none) and the key.
        std::string (*missing)(const std::string& bundleName, const std::string& key);
        const char* typeName;
    };
    static const AssetRule kPrefabRule;
    static const AssetRule kSpriteRule;
    static const AssetRule kTextureRule;
    static const AssetRule kAudioClipRule;

    // The asset of type T that `rule` finds for `path` in a loaded bundle, or nullptr (logged).
    template <class T>
    std::shared_ptr<const T> LoadCached(const AssetRule& rule, const std::string& path);
    // The same read on the engine's worker; `complete` receives the asset or nullptr.
    template <class T>
    void LoadCachedAsync(const AssetRule& rule, const std::string& path, AssetCallback<T> complete);
    // The loaded bundle that the cache `cache` names for `key`, or nullptr; `bundleName`
    // receives the name found in the cache ("" when none).
    std::shared_ptr<engine::AssetBundle> FindBundle(const std::map<std::string, std::string>& cache,
                                                    const std::string& key,
                                                    std::string& bundleName) const;
    void StartAssetRequest(std::shared_ptr<ABAssetLoader> request);

    // The members below keep the names the system gives them.
    LoaderList readyList;
    LoaderList loadingList;
    std::map<std::string, std::shared_ptr<ABLoader>> loadedList;
    std::map<std::string, std::string> prefabs;
    std::map<std::string, std::string> images;
    std::map<std::string, std::string> audioClips;
    std::map<std::string, Script> scriptContents;
    std::list<std::shared_ptr<ABAssetLoader>> assetLoaderList;

    std::vector<std::shared_ptr<ABLoader>> loadingWalk_;  // UpdateLoading's reused snapshot
};

}  // namespace host
