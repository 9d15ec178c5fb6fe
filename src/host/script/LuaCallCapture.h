#pragma once
// The texture and screen capture operations of the LuaCall script API: watermarking a texture
// (CombineTexture), rendering cameras into a texture of a screen rectangle (GrabCameraTexture,
// GrabCameraTextureByUI) and the screen rectangle of an interface element
// (RectTransformScreenRect).
//
// Failures are reported, not raised: CombineTexture with an offset outside the background logs
// "水印初始位置设置错误，超出背景大小" and saves nothing; GrabCameraTexture without a rectangle
// function or cameras, or with a rounded width or height below 1, gives nullptr (the latter with
// an error line). GrabCameraTexture restores the active render target and every camera's
// target, and drops the target it made, on every path.
//
// Main thread (called from Lua).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace engine {
class Camera;
class LuaClass;
class LuaState;
class RectTransform;
class Texture2D;
}  // namespace engine

namespace host {

// The texture formats a capture can make (numbered as the scripts know them). Textures are
// RGBA in memory; RGB24 makes every pixel opaque.
enum class TextureFormat { RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

class LuaCallCapture {
public:
    // Blends `watermark` over `background` at (offsetX, offsetY) (pixels, origin bottom-left)
    // and saves the result as PNG to `savePath` through the file utilities. False when nothing
    // was saved.
    static bool CombineTexture(const engine::Texture2D& background,
                               const engine::Texture2D& watermark, int offsetX, int offsetY,
                               const std::string& savePath);

    // The anti-aliasing a capture uses for the requested value: the request when it is not 0,
    // else the quality setting when that is not 0, else 1.
    static int AntiAliasingFor(int antiAliasing);

    using RectFunc = std::function<std::optional<engine::Rect>()>;
    // RTWidth / RTHeight default to the screen's size. rectFunc gives nothing when the script's
    // function failed or returned no rectangle: then the capture gives nullptr.
    static std::shared_ptr<engine::Texture2D> GrabCameraTexture(
        const RectFunc& rectFunc, const std::vector<engine::Camera*>& cameras, int depth,
        int antiAliasing, TextureFormat textureFormat, std::optional<int> RTWidth = std::nullopt,
        std::optional<int> RTHeight = std::nullopt);
    static std::shared_ptr<engine::Texture2D> GrabCameraTextureByUI(
        engine::RectTransform* rectTransform, engine::Camera* camera,
        std::optional<engine::Vector2> offset, int depth, int antiAliasing,
        TextureFormat textureFormat);

    // The screen rectangle (pixels, origin bottom-left) that the element covers; the zero
    // rectangle without a canvas above it. `renderCamera` is not used.
    static engine::Rect RectTransformScreenRect(const engine::RectTransform* rectTransorm,
                                                std::optional<engine::Vector2> offset,
                                                const engine::Camera* renderCamera);

    static void Bind(engine::LuaClass& luaCall, engine::LuaState& state);
};

}  // namespace host
