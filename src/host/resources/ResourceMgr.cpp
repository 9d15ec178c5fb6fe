/*
 * Bundles take one of two routes into loadedList: callbacks go through queues that the frame step
 * drains, and frame routines build a private loader and insert it themselves. On both routes the
 * bundle's asset names are cached right after the insert, and the asset getters depend on this,
 * since they turn a path into a key, the key into a bundle name and the name into a loaded bundle.
 * The instance and the three replaceable sources sit in function-local statics, so the sources
 * outlast a Dispose. Callbacks may re-enter the manager, which is why lists are copied, moved out
 * or re-checked around calls that can run them.
 */
#include "host/resources/ResourceMgr.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>

#include "engine/base/AsciiCase.h"
#include "engine/base/Log.h"
#include "host/core/GameMgr.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ScriptArchive.h"
#include "host/resources/ScriptEventHook.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

// Owned through a shared_ptr so that suspended routines can hold a weak reference and later
// compare it with this slot to learn whether their manager is still the current one.
std::shared_ptr<ResourceMgr>& Slot() {
    static std::shared_ptr<ResourceMgr> instance;
    return instance;
}

// An empty function here means the download manager chooses the file.
ResourceMgr::FilePathSource& PathSource() {
    static ResourceMgr::FilePathSource source;
    return source;
}

ResourceMgr::CrcSource& CrcSourceSlot() {
    static ResourceMgr::CrcSource source;
    return source;
}

ResourceMgr::VerifySource& VerifySourceSlot() {
    static ResourceMgr::VerifySource source;
    return source;
}

// The size test must come first: for "a" and "png" the subtraction 1 - 3 would wrap around and
// substr would throw. The comparison is case-sensitive and looks for no dot.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void LoadResError(const char* pos) {
    ScriptEventHook::Call2Lua("LoadResError", {{"pos", pos}});
}

// The bundle name that the cache gave, or the asset key when the cache names no bundle.
std::string BundleOrKey(const std::string& bundle, const std::string& key) {
    return bundle.empty() ? key : bundle;
}

// Reads `key` from the loaded bundle `ab` at once; nullptr (logged) when it is missing or the
// read fails.
std::shared_ptr<const engine::Asset> ReadSync(const std::shared_ptr<engine::AssetBundle>& ab,
                                              const std::string& key, engine::AssetFilter type,
                                              const char* typeName) {
    std::shared_ptr<const engine::Asset> asset;
    try {
        asset = ab->LoadAssetOfType(key, type);
    } catch (const std::exception& ex) {
        // The exception ends here, so callers have a single failure form to handle, a null result.
        _l::e("loadAssets Fail. msg:{0},path:{1},type:{2}", std::string(ex.what()), key, typeName);
        return nullptr;
    }
    if (!asset) _l::e("loadAssets Fail. msg:{0},path:{1},type:{2}", "not found", key, typeName);
    return asset;
}

// Adapts a typed callback to the untyped one that the loader takes. The dynamic cast turns both a
// null asset and an asset of another type into nullptr, so the callback still runs in those cases.
template <class T>
ABAssetLoader::CompleteFn Typed(ResourceMgr::AssetCallback<T> complete) {
    return [complete = std::move(complete)](std::shared_ptr<const engine::Asset> asset) {
        if (complete) complete(std::dynamic_pointer_cast<const T>(asset));
    };
}

}  // namespace

ResourceMgr& ResourceMgr::Instance() {
    auto& slot = Slot();
    if (!slot) {
        // It has to be created by make_shared: weak_from_this, used by Update and the routines,
        // yields an empty pointer for an object that no shared_ptr owns.
        slot = std::make_shared<ResourceMgr>();
        _l::l("初始化ResourceMgr");
        // Registered at each creation, so an instance made after a Dispose is torn down as well.
        GameMgr::SetTeardownStep(TeardownStep::ResourceMgr, [] { ResourceMgr::Dispose(); });
    }
    return *slot;
}

void ResourceMgr::Dispose() {
    // Keep the instance alive until the unload is over, even when a callback disposes again.
    auto instance = Slot();
    if (!instance) return;
    instance->UnLoadAllBundle();
    // A callback during the unload may already have disposed this instance and created a new one;
    // the comparison keeps that new one in place.
    if (Slot() == instance) Slot().reset();
}

ResourceMgr::~ResourceMgr() = default;

void ResourceMgr::SetFilePathSource(FilePathSource source) {
    PathSource() = std::move(source);
}

void ResourceMgr::SetCrcSource(CrcSource source) {
    CrcSourceSlot() = std::move(source);
}

void ResourceMgr::SetVerifySource(VerifySource source) {
    VerifySourceSlot() = std::move(source);
}

bool ResourceMgr::IsFileSystemMode() {
    return GameMgr::RunModeData().ResourceMode == "FileSystem";
}

// Gives "" when the source throws a std::exception. The callers still build a loader with that
// empty path, so the problem shows up as a load result and not as an exception in their code.
std::string ResourceMgr::RealFilePath(const std::string& bundleName) {
    try {
        if (const auto& source = PathSource()) return source(bundleName);
        return ResourceDownloadMgr::Instance().GetRealFilePath(bundleName);
    } catch (const std::exception& ex) {
        _l::e("GetRealFilePath failed:" + bundleName + "," + ex.what());
        return "";
    }
}

// Three outcomes: nullopt without a source or when the source itself says so (no check), the
// source's value, or -1 when the source throws.
std::optional<std::int64_t> ResourceMgr::ExpectedCrc(const std::string& bundleName) {
    const auto& source = CrcSourceSlot();
    if (!source) return std::nullopt;
    try {
        return source(bundleName);
    } catch (const std::exception& ex) {
        _l::e("expected CRC failed:" + bundleName + "," + ex.what());
    } catch (...) {
        _l::e("expected CRC failed:" + bundleName);
    }
    return -1;  // matches no file: a check that cannot be made must not pass
}

// The rfind call limited to position 0 is a starts-with test, made on the path as given, before
// lowering. "Icons/A.png" becomes "assets/icons/a.png", and "Assets/Icons/A.png" gives the same
// key.
std::string ResourceMgr::ImageKey(const std::string& path) {
    if (path.rfind("Assets", 0) == 0) return engine::AsciiLower(path);
    return engine::AsciiLower("Assets/" + path);
}

// Has the same signature as ImageKey so that an AssetRule can point to either.
std::string ResourceMgr::LowerKey(const std::string& path) {
    return engine::AsciiLower(path);
}

// --- the per-frame step --------------------------------------------------------------------

void ResourceMgr::Update() {
    // A callback may dispose the manager; this instance stays alive until the step is over and
    // does no further work once it is no longer the current one.
    const auto keep = weak_from_this().lock();
    try {
        UpdateLoading();
        // Finished loads have run their callbacks by now; if one of them disposed the manager,
        // starting further bundles would load them for an instance nobody can reach.
        if (Slot().get() != this) return;
        StartWaiting();
        if (Slot().get() != this) return;
        UpdateAssetRequests();
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("ResourceMgr.Update: ") + ex.what());
        // Both queues are emptied so that a request that throws is not tried again on every
        // following frame. Loaded bundles and pending asset requests are left alone.
        loadingList.clear();
        readyList.clear();
        LoadResError("[0x1]");
    } catch (...) {
        engine::Log::Error("ResourceMgr.Update: unknown error");
        loadingList.clear();
        readyList.clear();
        LoadResError("[0x1]");
    }
}

void ResourceMgr::UpdateLoading() {
    if (loadingList.empty()) return;
    // Callbacks may queue or unload bundles meanwhile, so the walk goes over a snapshot of the
    // loaders. The snapshot's store is kept between frames (this runs every frame while bundles
    // load); a nested Update from a callback finds it taken and uses a fresh one.
    std::vector<std::shared_ptr<ABLoader>> walk;
    // After the swap the member is empty, so a nested call cannot alter the vector being walked
    // here.
    walk.swap(loadingWalk_);
    walk.clear();
    for (const auto& entry : loadingList)
        walk.push_back(entry.second);
    for (const auto& loader : walk) {
        loader->UpdateState();
        if (loader->State() == ABLoaderState::Complete) {
            // The order matters: the bundle is listed and its names are cached before CallFinish,
            // so a completion callback can already request assets from it.
            loadedList[loader->Name()] = loader;
            CacheAssetNames(*loader);
            loader->CallFinish();
        } else if (loader->State() == ABLoaderState::Fail) {
            LoadResError("[0x2]");
        }
    }
    // Removal waits until the walk is over and goes by the state of each entry, so entries that a
    // nested Update added meanwhile stay unless they have ended too.
    std::erase_if(loadingList, [](const auto& entry) {
        const ABLoaderState state = entry.second->State();
        return state == ABLoaderState::Complete || state == ABLoaderState::Fail;
    });
    // Drops the references before the storage is handed back; otherwise finished loaders would be
    // kept alive until the next walk.
    walk.clear();
    loadingWalk_.swap(walk);
}

// More than MAX_LOAD_COUNT loading: no further bundle starts until one ends.
bool ResourceMgr::LoadingIsFull() const {
    // With 20 loading, 20 > 20 is false and one more may start; with 21 the test holds.
    return loadingList.size() > static_cast<std::size_t>(MAX_LOAD_COUNT);
}

void ResourceMgr::StartWaiting() {
    while (!readyList.empty() && !LoadingIsFull()) {
        // A copy, because the erase below destroys the front element. Taking from the front and
        // appending at the back starts bundles in the order they were requested.
        auto entry = readyList.front();
        readyList.erase(readyList.begin());
        entry.second->StartLoadAsync();
        loadingList.push_back(std::move(entry));
    }
}

void ResourceMgr::UpdateAssetRequests() {
    for (auto it = assetLoaderList.begin(); it != assetLoaderList.end();) {
        // The list type matters too: appending to a std::list leaves `it` valid. As end() is read
        // anew on each pass, requests appended during the walk are advanced in the same frame.
        const auto request = *it;  // a completion may append further requests
        request->UpdateState();
        const AssetLoaderState state = request->State();
        if (state == AssetLoaderState::Complete || state == AssetLoaderState::Fail) {
            it = assetLoaderList.erase(it);
        } else {
            ++it;
        }
    }
}

// --- bundles -------------------------------------------------------------------------------

void ResourceMgr::LoadBundleAsync(const std::string& assetBundleName, ABLoader::CompleteFn complete,
                                  ABLoader::ProgressFn progress) {
    // In these cases `complete` runs before this method returns, so callers must be ready for it
    // at once. `progress` is not called.
    if (IsFileSystemMode() || IsLoaded(assetBundleName)) {
        CallSafely("LoadBundleAsync", complete, true);
        return;
    }
    // Searching both queues keeps one loader per name among the queued loads, so the file is not
    // read twice for two callers.
    for (LoaderList* list : {&readyList, &loadingList}) {
        for (auto& [name, loader] : *list) {
            if (name == assetBundleName) {
                loader->AddCallbacks(std::move(complete), std::move(progress));
                return;
            }
        }
    }
    std::string path = RealFilePath(assetBundleName);
    auto loader = std::make_shared<ABLoader>(assetBundleName, std::move(path), std::move(complete),
                                             std::move(progress));
    // Set before the loader is queued, so that the expected value is in place when StartWaiting
    // begins the read.
    loader->SetExpectedCrc(ExpectedCrc(assetBundleName));
    // Nothing is read yet; the load begins in StartWaiting during an Update.
    readyList.emplace_back(assetBundleName, std::move(loader));
}

void ResourceMgr::LoadBundlesAsync(const std::vector<std::string>& assetBundleNames,
                                   std::function<void(int)> progress,
                                   std::function<void()> finished) {
    _l::l("开始异步加载ab");
    // `finished` is not called for an empty list, so a caller must not wait for it in that case.
    if (assetBundleNames.empty()) return;
    // The callback is copied once per name; the copies share this block through a shared_ptr, so
    // they all advance one counter.
    struct Shared {
        std::vector<std::string> names;
        std::function<void(int)> progress;
        std::function<void()> finished;
        int done = 0;
    };
    auto shared = std::make_shared<Shared>(
        Shared{assetBundleNames, std::move(progress), std::move(finished), 0});
    auto onComplete = [shared](bool) {
        const int total = static_cast<int>(shared->names.size());
        // The two branches differ in type, so the result is a temporary std::string, which the
        // reference keeps alive to the end of the block. The range test guards the index.
        const std::string& name =
            shared->done < total ? shared->names[static_cast<std::size_t>(shared->done)] : "";
        _l::l("异步加载progress:{0}/{1}，{2}", shared->done + 1, total, name);
        // Counted before reporting, so three names report 1, 2 and 3, with `finished` after the 3.
        // Bundles already loaded count inside the loop below, so the whole sequence may be over
        // before this method returns.
        ++shared->done;
        if (shared->progress) shared->progress(shared->done);
        if (shared->done == total) {
            _l::l("异步加载ab完成");
            if (shared->finished) shared->finished();
        }
    };
    for (const auto& name : assetBundleNames)
        LoadBundleAsync(name, onComplete, {});
}

// The weak reference lets the manager be disposed while the routine is suspended. The empty path
// is a placeholder, as `true` makes the routine look the file up itself.
engine::Routine ResourceMgr::LoadBundle(std::string assetBundleName) {
    return LoadBundleRoutine(weak_from_this(), std::move(assetBundleName), "", true);
}

engine::Routine ResourceMgr::LoadBundle(std::string assetBundleName, std::string realFilePath) {
    return LoadBundleRoutine(weak_from_this(), std::move(assetBundleName), std::move(realFilePath),
                             false);
}

engine::Routine ResourceMgr::DownloadAndLoadBundle(std::string assetBundleName) {
    return DownloadAndLoadRoutine(weak_from_this(), std::move(assetBundleName));
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// to a caller's strings could dangle after the first suspension.
engine::Routine ResourceMgr::LoadBundleRoutine(std::weak_ptr<ResourceMgr> owner, std::string name,
                                               std::string realFilePath, bool fromManager) {
    if (IsFileSystemMode()) co_return;
    bool needLoad = false;
    {
        // The strong reference ends with this block, before the routine suspends, so that a
        // waiting routine does not keep a disposed manager alive.
        const auto self = owner.lock();
        if (!self) co_return;
        needLoad = !self->IsLoaded(name);
    }
    if (needLoad) {
        // Looked up only when the load is about to begin, so after DownloadAndLoadRoutine's
        // verification the path reflects the state that step left behind.
        if (fromManager) realFilePath = RealFilePath(name);
        // This loader enters neither queue. It therefore does not count towards MAX_LOAD_COUNT,
        // and a LoadBundleAsync for the same name does not join it, which is why the name is
        // tested again after the wait.
        auto loader = std::make_shared<ABLoader>(name, realFilePath);
        loader->SetExpectedCrc(ExpectedCrc(name));
        co_await loader->StartLoadSync();
        const auto self = owner.lock();
        // Being alive is not enough: another owner, such as an Update in progress, may still hold
        // a manager that has left the slot.
        if (!self || Slot() != self) {
            // Disposed while the file was read: nothing may keep the bundle.
            loader->Unload();
            co_return;
        }
        if (loader->State() == ABLoaderState::Complete) {
            if (fromManager) {
                _l::l("assetBundleName:{0}", name);
            } else {
                _l::l("assetBundleName:{0},realFilePath:{1}", name, realFilePath);
            }
            if (self->IsLoaded(name)) {
                loader->Unload();  // another load of the same bundle finished first
            } else {
                // As in UpdateLoading, the bundle is listed first and its names are cached next.
                self->loadedList[name] = loader;
                self->CacheAssetNames(*loader);
            }
        } else {
            LoadResError("[0x2]");
        }
    }
    // Reached after a success, a failure and for a bundle that was already loaded, so the routine
    // takes at least this one wait outside the FileSystem mode.
    co_await engine::WaitForEndOfFrame();
}

engine::Routine ResourceMgr::DownloadAndLoadRoutine(std::weak_ptr<ResourceMgr> owner,
                                                    std::string name) {
    if (IsFileSystemMode()) co_return;
    // Verification runs even if the bundle is already loaded; only the load that follows is
    // skipped then.
    if (const auto& verify = VerifySourceSlot()) {
        co_await verify(name);
    } else {
        co_await ResourceDownloadMgr::Instance().VerifyAssetsBundle(name);
    }
    // The owner is still weak here, so a manager disposed during the verification is noticed by
    // the lock at the start of the load.
    co_await LoadBundleRoutine(std::move(owner), std::move(name), "", true);
}

// Searches loaded bundles only; one that is waiting or loading gives nullptr.
std::shared_ptr<ABLoader> ResourceMgr::GetABLoader(const std::string& abName) const {
    auto it = loadedList.find(abName);
    return it == loadedList.end() ? nullptr : it->second;
}

void ResourceMgr::UnloadBundle(const std::vector<std::string>& abs) {
    for (const auto& name : abs)
        UnloadBundle(name);
}

// Waiting and loading bundles are not cancelled; such a bundle still enters loadedList once its
// load completes.
void ResourceMgr::UnloadBundle(const std::string& item) {
    auto it = loadedList.find(item);
    if (it == loadedList.end()) return;
    // This copy keeps the loader alive past the erase. The name is removed before Unload, so code
    // run by the unload already sees the bundle as not loaded.
    const auto loader = it->second;
    loadedList.erase(it);
    loader->Unload();
}

void ResourceMgr::UnLoadAllBundle() {
    // The map is moved out first so that a callback that loads or unloads bundles cannot disturb
    // the walk.
    auto loaded = std::move(loadedList);
    // A moved-from map is valid but its content is unspecified; clear makes it surely empty.
    loadedList.clear();
    for (auto& [name, loader] : loaded) {
        _l::l("unload ab name:" + name);
        loader->Unload();
    }
}

// --- caching asset names -------------------------------------------------------------------

void ResourceMgr::CacheAssetNames(const ABLoader& loader) {
    // Names are stored as the bundle lists them, while the getters search with lower-cased keys,
    // so an asset is found only if its bundle lists it in lower case.
    const std::string& bundleName = loader.Name();
    for (const std::string& name : loader.GetAllAssetNames()) {
        if (EndsWith(name, "prefab")) {
            prefabs.emplace(name, bundleName);
            _l::l("cache prefab named " + name);
        } else if (EndsWith(name, "png") || EndsWith(name, "jpg")) {
            images.emplace(name, bundleName);
        } else if (EndsWith(name, "wav") || EndsWith(name, "mp3")) {
            audioClips.emplace(name, bundleName);
        } else if (EndsWith(name, "bytes")) {
            // Scripts are unpacked here, in the same step, so they are available to the bundle's
            // completion callback.
            CachePackedScripts(loader.Bundle(), name);
        }
    }
}

void ResourceMgr::CachePackedScripts(const std::shared_ptr<engine::AssetBundle>& bundle,
                                     const std::string& assetName) {
    // A loader without a bundle takes the same path as a missing asset: one error line, and the
    // other names are still processed.
    const auto asset = bundle ? bundle->LoadAsset<engine::TextAsset>(assetName) : nullptr;
    if (!asset) {
        _l::e("loadAssets Fail. msg:{0},path:{1},type:{2}", "not found", assetName, "TextAsset");
        return;
    }
    StoreScripts(asset->bytes(), ScriptArchive::Endian::Little, {}, assetName);
}

void ResourceMgr::StoreScripts(std::string_view bytes, ScriptArchive::Endian endian,
                               std::string_view strip, const std::string& label) {
    const auto result = ScriptArchive::Read(
        bytes, endian,
        [this](std::string name, std::string data) {
            // Assignment replaces a script of the same name, so the latest archive wins, unlike
            // the name caches. Code still holding the earlier Script keeps its old bytes, since
            // each one is a separate shared string.
            scriptContents[std::move(name)] = std::make_shared<const std::string>(std::move(data));
        },
        strip);
    // Damage does not undo anything: scripts handed over before the error stay stored, and the
    // counts below are logged in either case.
    if (result.damaged) _l::e("lua文件解析错误,index:" + std::to_string(result.errorOffset));
    _l::l(label + ",总文件数:" + std::to_string(result.count) +
          ",解析文件数:" + std::to_string(result.read));
}

void ResourceMgr::cacheConfigEntity(const std::string& configPath) {
    FileUtils& files = FileUtils::Instance();
    // A missing configuration file is logged as information, not as an error, and leaves the
    // scripts as they are.
    if (!files.ExistFile(configPath)) {
        _l::l("后台配置文件不存在");
        return;
    }
    const auto bytes = files.GetBytesFromFile(configPath);
    // The view only borrows the memory, so `bytes` must live until StoreScripts returns. A failed
    // read is passed on as an empty view.
    const std::string_view view =
        bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
              : std::string_view();
    StoreScripts(view, ScriptArchive::Endian::Big, ScriptArchive::kConfigPrefix, configPath);
}

ResourceMgr::Script ResourceMgr::LoadScript(const std::string& fileName) const {
    auto it = scriptContents.find(fileName);
    return it == scriptContents.end() ? nullptr : it->second;
}

// --- assets --------------------------------------------------------------------------------

std::shared_ptr<engine::AssetBundle> ResourceMgr::FindBundle(
    const std::map<std::string, std::string>& cache, const std::string& key,
    std::string& bundleName) const {
    // Cleared first so that a name left from the caller's earlier use cannot end up in a log line.
    bundleName.clear();
    auto it = cache.find(key);
    if (it == cache.end()) return nullptr;
    // Set before the loaded check so that a null result can be told apart: an empty name means
    // that no bundle listed the asset, a filled one that its bundle is known but not available
    // now.
    bundleName = it->second;
    auto loader = loadedList.find(bundleName);
    if (loader == loadedList.end()) return nullptr;
    return loader->second->Bundle();
}

// Callers start the request before handing it over; UpdateAssetRequests then advances it each
// frame and drops it once it completes or fails.
void ResourceMgr::StartAssetRequest(std::shared_ptr<ABAssetLoader> request) {
    assetLoaderList.push_back(std::move(request));
}

const ResourceMgr::AssetRule ResourceMgr::kPrefabRule{
    "LoadPrefab", &ResourceMgr::prefabs, &ResourceMgr::LowerKey,
    [](const std::string&, const std::string& key) { return key; }, "Template"};
// For bundle "ui" and key "assets/a.png" the log names "ui,image:assets/a.png"; for an unlisted
// image the part before the comma is empty.
const ResourceMgr::AssetRule ResourceMgr::kSpriteRule{
    "LoadSprite", &ResourceMgr::images, &ResourceMgr::ImageKey,
    [](const std::string& bundle, const std::string& key) { return bundle + ",image:" + key; },
    "Sprite"};
// Uses the same cache and key as sprites, so one image can be requested as either type; the type
// filter given to the read makes the difference.
const ResourceMgr::AssetRule ResourceMgr::kTextureRule{
    "LoadTexture2D", &ResourceMgr::images, &ResourceMgr::ImageKey, BundleOrKey, "Texture2D"};
const ResourceMgr::AssetRule ResourceMgr::kAudioClipRule{
    "LoadAudioClip", &ResourceMgr::audioClips, &ResourceMgr::LowerKey, BundleOrKey, "AudioClip"};

template <class T>
std::shared_ptr<const T> ResourceMgr::LoadCached(const AssetRule& rule, const std::string& path) {
    // Returns without a log line, as having no bundles is normal in this mode.
    if (IsFileSystemMode()) return nullptr;
    const std::string key = rule.key(path);
    std::string bundle;
    const auto ab = FindBundle(this->*rule.cache, key, bundle);
    if (!ab) {
        _l::e(std::string(rule.operation) + ", bundle not find :" + rule.missing(bundle, key));
        return nullptr;
    }
    return std::dynamic_pointer_cast<const T>(
        ReadSync(ab, key, engine::AssetFilterOf<T>(), rule.typeName));
}

template <class T>
void ResourceMgr::LoadCachedAsync(const AssetRule& rule, const std::string& path,
                                  AssetCallback<T> complete) {
    // `complete` is not called in this mode, unlike the completion of LoadBundleAsync.
    if (IsFileSystemMode()) return;
    const std::string key = rule.key(path);
    std::string bundle;
    const auto ab = FindBundle(this->*rule.cache, key, bundle);
    if (!ab) {
        // Kept in a local string because the c_str() pointer passed below must stay valid during
        // the callback.
        const std::string operation = std::string(rule.operation) + "Async";
        _l::e(operation + ", bundle not find :" + rule.missing(bundle, key));
        CallSafely(operation.c_str(), complete, nullptr);
        return;
    }
    const std::shared_ptr<ABAssetLoader> request =
        std::make_shared<ABAssetLoader>(key, ab, Typed(std::move(complete)));
    // T is explicit here because the loader was built with an untyped callback. The read starts
    // before the request is listed, so Update only ever advances started requests.
    request->LoadAssetAsync<T>();
    StartAssetRequest(request);
}

std::shared_ptr<const engine::TemplateAsset> ResourceMgr::LoadPrefab(
    const std::string& prefabPath) {
    return LoadCached<engine::TemplateAsset>(kPrefabRule, prefabPath);
}

void ResourceMgr::LoadPrefabAsync(const std::string& prefabPath,
                                  AssetCallback<engine::TemplateAsset> complete) {
    // T is deduced from the callback's type, so only the rule has to be named.
    LoadCachedAsync(kPrefabRule, prefabPath, std::move(complete));
}

std::shared_ptr<const engine::Sprite> ResourceMgr::LoadSprite(const std::string& path) {
    return LoadCached<engine::Sprite>(kSpriteRule, path);
}

void ResourceMgr::LoadSpriteAsync(const std::string& path, AssetCallback<engine::Sprite> complete) {
    LoadCachedAsync(kSpriteRule, path, std::move(complete));
}

std::shared_ptr<const engine::Texture2D> ResourceMgr::LoadTexture2D(const std::string& path) {
    return LoadCached<engine::Texture2D>(kTextureRule, path);
}

void ResourceMgr::LoadTexture2DAsync(const std::string& path,
                                     AssetCallback<engine::Texture2D> complete) {
    LoadCachedAsync(kTextureRule, path, std::move(complete));
}

std::shared_ptr<const engine::AudioClip> ResourceMgr::LoadAudioClip(const std::string& path) {
    return LoadCached<engine::AudioClip>(kAudioClipRule, path);
}

void ResourceMgr::LoadAudioClipAsync(const std::string& path,
                                     AssetCallback<engine::AudioClip> complete) {
    LoadCachedAsync(kAudioClipRule, path, std::move(complete));
}

std::shared_ptr<const engine::AnimationClip> ResourceMgr::LoadSubAnimtionClip(
    const std::string& abPath, const std::string& fbxPath, const std::string& clipName) {
    if (IsFileSystemMode()) return nullptr;
    // Only the bundle name is lowered; `fbxPath` and `clipName` go on as given. The bundle must
    // therefore have been loaded under a lower-case name.
    const std::string abKey = engine::AsciiLower(abPath);
    const auto loader = GetABLoader(abKey);
    if (!loader || !loader->Bundle()) {
        _l::e("LoadAnimtionClip, clip not find :" + abKey);
        return nullptr;
    }
    // A request on the stack is enough, as the read finishes within this call and never enters
    // assetLoaderList. It needs no completion, since the clip is returned directly.
    ABAssetLoader request(fbxPath, loader->Bundle(), {});
    auto clip = request.LoadSubAsset<engine::AnimationClip>(clipName);
    if (!clip) _l::e("没加载到" + clipName);
    return clip;
}

void ResourceMgr::LoadSubAnimtionClipAsync(const std::string& abPath, const std::string& fbxPath,
                                           const std::string& clipName,
                                           AssetCallback<engine::AnimationClip> complete) {
    if (IsFileSystemMode()) return;
    const std::string abKey = engine::AsciiLower(abPath);
    const auto loader = GetABLoader(abKey);
    if (!loader || !loader->Bundle()) {
        _l::e("LoadAnimtionClip, clip not find :" + abKey);
        CallSafely("LoadSubAnimtionClipAsync", complete, nullptr);
        // The callback gets its nullptr before this method returns, and no request is queued.
        return;
    }
    auto request =
        std::make_shared<ABAssetLoader>(fbxPath, loader->Bundle(), Typed(std::move(complete)));
    request->LoadSubAssetAsync<engine::AnimationClip>(clipName);
    StartAssetRequest(std::move(request));
}

bool ResourceMgr::isExistImg(const std::string& path) const {
    // The empty path is refused early, as ImageKey would turn it into the key "assets/".
    if (path.empty() || IsFileSystemMode()) return false;
    // Asks the name cache only, so an image stays known after its bundle is unloaded, and true
    // does not promise that LoadSprite will succeed.
    return images.count(ImageKey(path)) != 0;
}

}  // namespace host
