#pragma once
// The bundle, asset and HTTP operations of the LuaCall script API: LoadBundlesAsync (verify
// and download through the resource download manager, then load through bundle loading),
// ResourcesSprite, LoadSprite, LoadTexture, LoadTextureFromLocalFile (both forms), and
// SetHttpServerUrl / SendHttpNet of the signed HTTP client. Also the scripts' faces of the
// assets these return: Texture2D (width, height, GetPixel) and Sprite (texture, rect).
//
// LoadBundlesAsync with an empty list calls `finished` once; with an unknown bundle the scripts
// get "abDownloadError" and neither callable runs. Callbacks run on the main thread.
//
// Main thread (called from Lua).

#include <string>

namespace engine {
class LuaClass;
class LuaState;
}  // namespace engine

namespace host {

class LuaCallAssets {
public:
    // `path` as a file URI ("file://" + the absolute path with every byte outside the
    // unreserved set and "/" percent-encoded), so spaces and non-ASCII names survive.
    static std::string FileUri(const std::string& path);

    static void Bind(engine::LuaClass& luaCall, engine::LuaState& state);
};

}  // namespace host
