// WebUtil for the scripts, and the faces of what its requests give: AssetBundle (name,
// GetAllAssetNames, LoadAsset, Unload) and AudioClip (name, length, channels, frequency).
//
//   WebUtil.RequestText(url, function(t) print(t.text, t.error) end, function(p) end)
//   WebUtil.RequestFile(url, savePath, action[, downloadProgress])
//   WebUtil.OpenBrowserUrl("https://example.com/")
//
// Each request hands `action` one table (see WebUtil.h): "text", "data" (the bytes as a Lua
// string), "sprite" with "data", "assetBundle" or "audio" on success, and "error" (nil on
// success). A failed request's table holds "error" only. A callable whose Lua state has gone
// (a restart, a logout) receives nothing.

#include <lua5.3/lua.hpp>

#include <memory>
#include <string>

#include "engine/asset/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "host/http/WebUtil.h"
#include "host/script/HostBindings.h"

namespace host {
namespace {

using engine::LuaFunction;
using Kind = WebUtil::ResultKind;

template <typename T>
std::shared_ptr<T> Handle(std::shared_ptr<const T> asset) {
    return std::const_pointer_cast<T>(std::move(asset));
}

void SetBytes(lua_State* L, const char* key, const std::string& bytes) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setfield(L, -2, key);
}

// Pushes the result table of `result` onto L.
void PushResult(lua_State* L, const WebUtil::Result& result) {
    lua_createtable(L, 0, 3);
    if (result.error) {
        SetBytes(L, "error", *result.error);
        return;
    }
    switch (result.kind) {
        case Kind::Text:
            SetBytes(L, "text", result.body);
            break;
        case Kind::Data:
            SetBytes(L, "data", result.body);
            break;
        case Kind::File:
            break;
        case Kind::Sprite:
            engine::LuaStack<std::shared_ptr<engine::Sprite>>::Push(L, Handle(result.sprite));
            lua_setfield(L, -2, "sprite");
            SetBytes(L, "data", result.body);
            break;
        case Kind::AssetBundle:
            engine::LuaStack<std::shared_ptr<engine::AssetBundle>>::Push(L, result.assetBundle);
            lua_setfield(L, -2, "assetBundle");
            break;
        case Kind::AudioClip:
            engine::LuaStack<std::shared_ptr<engine::AudioClip>>::Push(L, Handle(result.audio));
            lua_setfield(L, -2, "audio");
            break;
    }
}

WebUtil::Action TableAction(const LuaFunction& action) {
    if (!action.Valid()) return {};
    return [action](const WebUtil::Result& result) {
        lua_State* L = action.Ref().MainThread();
        if (L == nullptr) return;  // the state has closed
        engine::LuaValue table;
        {
            engine::LuaStackGuard guard(L);
            PushResult(L, result);
            table = engine::LuaValue::FromStack(L, -1);
        }
        action.Call(table);
    };
}

WebUtil::Progress ProgressAction(const LuaFunction& progress) {
    if (!progress.Valid()) return {};
    return progress.As<float>();
}

// An asset of a bundle as the script sees it: textures, sprites and clips as their objects,
// text and bytes assets as Lua strings, anything else as nil.
engine::LuaValue AssetValue(lua_State* L, const std::shared_ptr<const engine::Asset>& asset) {
    if (!asset) return {};
    engine::LuaStackGuard guard(L);
    switch (asset->type()) {
        case engine::AssetType::Texture:
            engine::LuaStack<std::shared_ptr<engine::Texture2D>>::Push(
                L, Handle(std::static_pointer_cast<const engine::Texture2D>(asset)));
            break;
        case engine::AssetType::Sprite:
            engine::LuaStack<std::shared_ptr<engine::Sprite>>::Push(
                L, Handle(std::static_pointer_cast<const engine::Sprite>(asset)));
            break;
        case engine::AssetType::AudioClip:
            engine::LuaStack<std::shared_ptr<engine::AudioClip>>::Push(
                L, Handle(std::static_pointer_cast<const engine::AudioClip>(asset)));
            break;
        case engine::AssetType::Text: {
            const auto& text = static_cast<const engine::TextAsset&>(*asset).bytes();
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        default:
            return {};
    }
    return engine::LuaValue::FromStack(L, -1);
}

// Registers `name` taking (url), (url, action) and (url, action, downloadProgress); a
// missing url or action is refused by WebUtil::IsNull.
template <typename Op>
void BindRequest(engine::LuaClass& web, const char* name, Op op) {
    web.Static(name, [op](std::string url) { return op(url, {}, {}); })
        .Static(name, [op](std::string url,
                           LuaFunction action) { return op(url, TableAction(action), {}); })
        .Static(name, [op](std::string url, LuaFunction action, LuaFunction progress) {
            return op(url, TableAction(action), ProgressAction(progress));
        });
}

}  // namespace

void BindWebUtil(engine::LuaState& state) {
    lua_State* L = state.L();
    engine::LuaClass bundle = state.Class("AssetBundle");
    using B = engine::AssetBundle;
    bundle.Property<B>("name", [](B& b) { return b.name(); })
        .Method<B>("GetAllAssetNames", [](B& b) { return b.GetAllAssetNames(); })
        .Method<B>("LoadAsset",
                   [L](B& b, std::string name) {
                       return AssetValue(L, b.LoadAssetOfType(name, std::nullopt));
                   })
        .Method<B>("Unload",
                   [](B& b, bool unloadAllLoadedObjects) { b.Unload(unloadAllLoadedObjects); });
    using C = engine::AudioClip;
    state.Class("AudioClip")
        .Property<C>("name", [](C& c) { return c.name(); })
        .Property<C>("length", [](C& c) { return c.length(); })
        .Property<C>("channels", [](C& c) { return c.channels; })
        .Property<C>("frequency", [](C& c) { return c.frequency; });

    engine::LuaClass web = state.Class("WebUtil");
    web.Static("OpenBrowserUrl", [](std::string url) { return WebUtil::OpenBrowserUrl(url); })
        .Static("IsNull", [](std::string url, LuaFunction action) {
            return WebUtil::IsNull(url, TableAction(action));
        });
    BindRequest(web, "RequestText", &WebUtil::RequestText);
    BindRequest(web, "RequestData", &WebUtil::RequestData);
    BindRequest(web, "RequestSprite", &WebUtil::RequestSprite);
    BindRequest(web, "RequestAssetBundle", &WebUtil::RequestAssetBundle);
    BindRequest(web, "RequestAudioClip", &WebUtil::RequestAudioClip);
    web.Static("RequestFile", [](std::string url) { return WebUtil::RequestFile(url, "", {}); })
        .Static("RequestFile",
                [](std::string url, std::string savePath) {
                    return WebUtil::RequestFile(url, savePath, {});
                })
        .Static("RequestFile",
                [](std::string url, std::string savePath, LuaFunction action) {
                    return WebUtil::RequestFile(url, savePath, TableAction(action));
                })
        .Static("RequestFile", [](std::string url, std::string savePath, LuaFunction action,
                                  LuaFunction progress) {
            return WebUtil::RequestFile(url, savePath, TableAction(action),
                                        ProgressAction(progress));
        });
}

}  // namespace host
