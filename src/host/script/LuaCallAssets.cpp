/*
 * Lets Lua scripts load bundles, sprites and textures and send HTTP requests. Script functions are
 * turned into C++ callbacks or copied into lambdas, since the work can end after the call has
 * returned. Loaded assets go back to the script as shared handles, whose readable members Bind
 * registers on the Texture2D and Sprite classes. Bundle loading runs in two stages, a check with
 * download first and the load from its callback.
 */
#include "host/script/LuaCallAssets.h"

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "host/core/GameMgr.h"
#include "host/http/WebHttpSender.h"
#include "host/logging/_l.h"
#include "host/resources/ResourceDownloadMgr.h"
#include "host/resources/ResourceMgr.h"
#include "host/script/BindingSupport.h"
#include "host/script/SceneValues.h"
#include "host/script/WidgetCallbacks.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

using binding::Handle;

void LoadBundlesAsync(const std::vector<std::string>& names, const engine::LuaFunction& process,
                      const engine::LuaFunction& finished) {
    // The script functions become std::function objects here, once, and both stages share them; a
    // missing function gives an empty one, hence the test before the direct call below.
    auto onProgress = binding::ToCallback<int>(process);
    auto onFinished = binding::ToCallback<>(finished);
    if (names.empty()) {
        // Bundle loading does nothing for an empty list; a script waiting for the end would
        // wait for ever.
        if (onFinished) onFinished();
        return;
    }
    ResourceDownloadMgr::Instance().VerifyAndDownloadAssetsBundle(
        names,
        [names, onProgress, onFinished](VerifyAssetsBundleReturnType) {
            // The load starts only from the download's callback, so the bundles have been through
            // the check by then. The list and both callbacks are captured by value because the
            // arguments of this call may be gone when it runs.
            ResourceMgr::Instance().LoadBundlesAsync(names, onProgress, onFinished);
        },
        {});
}

void LoadTextureFromLocalFile(const std::string& path, const engine::LuaFunction& callback,
                              const engine::LuaFunction& failCallback) {
    const std::string uri = LuaCallAssets::FileUri(path);
    _l::l("LoadTextureFromLocalFile file {0}", uri);
    // The copies captured below hold the script's functions until the image load has ended, after
    // this call's own arguments are gone.
    engine::LuaFunction ok = callback;
    engine::LuaFunction fail = failCallback;
    binding::StartOnRunner(FileUtils::onloadImage(
        uri,
        [ok](const std::string& loaded, std::shared_ptr<const engine::Texture2D> texture) {
            // The Lua state may have been closed while the image was loading; there is then no
            // stack to push on and nobody to call.
            lua_State* L = ok.Ref().MainThread();
            if (L == nullptr) return;
            engine::LuaValue handle;
            {
                // The guard restores the stack height at the end of this block, so the texture is
                // first stored in a LuaValue that outlives it. The script function is called after
                // the block, on a balanced stack.
                engine::LuaStackGuard guard(L);
                engine::LuaStack<std::shared_ptr<engine::Texture2D>>::Push(L, Handle(texture));
                handle = engine::LuaValue::FromStack(L, -1);
            }
            ok.CallWith({engine::LuaValue(loaded), handle});
        },
        [fail] {
            // The form without a failure function arrives here with an empty one, and a failed
            // load is then silent for the script.
            if (fail.Valid()) fail.Call();
        }));
}

}  // namespace

std::string LuaCallAssets::FileUri(const std::string& path) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char ch : absolute) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' ||
                          ch == '~' || ch == '/';
        if (keep) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 0xF];
        }
    }
    return out;
}

void LuaCallAssets::Bind(engine::LuaClass& luaCall, engine::LuaState& state) {
    // width, height and name come with the class's face (FileUtilsBindings.cpp).
    engine::LuaClass texture = state.Class("Texture2D");
    texture.Method<engine::Texture2D>(
        "GetPixel", [](engine::Texture2D& t, int x, int y) { return t.GetPixel(x, y); });
    engine::LuaClass sprite = state.Class("Sprite");
    sprite.Property<engine::Sprite>("texture", [](engine::Sprite& s) { return Handle(s.texture); });
    sprite.Property<engine::Sprite>("rect", [](engine::Sprite& s) { return s.rect; });
    sprite.Property<engine::Sprite>("name", [](engine::Sprite& s) { return s.name(); });
    sprite.Property<engine::Sprite>("pivot", [](engine::Sprite& s) { return s.pivot; });
    sprite.Property<engine::Sprite>("pixelsPerUnit",
                                    [](engine::Sprite& s) { return s.pixelsPerUnit; });

    // One loader serves both script names, ResourcesSprite and LoadSprite, so a change here
    // reaches both.
    auto loadSprite = [](std::string path) {
        return Handle(ResourceMgr::Instance().LoadSprite(path));
    };
    luaCall.Static("LoadBundlesAsync", &LoadBundlesAsync)
        .Static("ResourcesSprite", loadSprite)
        .Static("LoadSprite", loadSprite)
        .Static(
            "LoadTexture",
            [](std::string path) { return Handle(ResourceMgr::Instance().LoadTexture2D(path)); })
        .Static("LoadTextureFromLocalFile",
                [](std::string path, engine::LuaFunction callback) {
                    LoadTextureFromLocalFile(path, callback, {});
                })
        .Static("LoadTextureFromLocalFile", &LoadTextureFromLocalFile)
        .Static("SetHttpServerUrl", [](std::string url) { WebHttpSender::SetServerUrl(url); })
        .Static("SendHttpNet", [](std::string sendData, engine::LuaFunction responseCallback) {
            // What StartOnRunner returns goes back to the script, unlike in
            // LoadTextureFromLocalFile, which drops it.
            return binding::StartOnRunner(WebHttpSender::SendHttpNet(
                sendData, binding::ToCallback<int, const std::string&>(responseCallback)));
        });
}

}  // namespace host
