/*
 * Takes pictures of what cameras draw, measures the screen rectangle of UI elements and stamps one
 * texture onto another. A capture points the cameras at a temporary render target, draws them,
 * asks a function for the rectangle and reads those pixels into a new texture. CaptureScope puts
 * the changed render targets back on every way out, including exceptions. The UI form supplies a
 * rectangle function that measures an element through its root canvas. Bind converts the script
 * arguments, with missing ones becoming empty values that the capture functions answer with null
 * or an empty rectangle.
 */
#include "host/script/LuaCallCapture.h"

#include <algorithm>
#include <cmath>

#include "engine/asset/Asset.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "host/logging/_l.h"
#include "host/script/SceneValues.h"
#include "host/util/FileUtils.h"

namespace host {

// The cameras argument of GrabCameraTexture: a Lua sequence of Camera handles.
struct CameraList {
    // Not owned. GrabCameraTexture uses these raw pointers only until the rectangle function runs,
    // because script code may destroy a camera.
    std::vector<engine::Camera*> cameras;
};

}  // namespace host

namespace engine {

template <>
struct LuaStack<host::CameraList> {
    static constexpr bool kIsValue = true;
    // Only the outer shape is checked here, so a table with a wrong element still matches the
    // overload and Get can name the bad element in its error.
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || lua_istable(L, i); }
    static host::CameraList Get(lua_State* L, int i) {
        host::CameraList out;
        if (lua_isnoneornil(L, i)) return out;
        if (!lua_istable(L, i)) detail::ThrowArgError(L, i, "array of Camera");
        // Each lua_rawgeti pushes a value, after which a relative index such as -1 would mean the
        // element and not the table.
        i = lua_absindex(L, i);
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            bool handle = false;
            Component* c = host::detail::ToComponent(L, -1, &handle);
            auto* camera = dynamic_cast<Camera*>(c);
            // Popped before the check so that the stack is level when the error is thrown; the
            // component pointer does not depend on the stack slot.
            lua_pop(L, 1);
            // A component of another type, a value that is no component and a hole in the sequence
            // all end here; k is the script's own index, counted from 1.
            if (camera == nullptr)
                throw LuaArgError("cameras[" + std::to_string(k) + "] is not a Camera");
            out.cameras.push_back(camera);
        }
        return out;
    }
};

}  // namespace engine

namespace host {
namespace {

// Lua's rounding of the capture rectangle: to the nearest integer, halves to the even one.
int RoundHalfEven(float v) {
    // nearbyint follows the current rounding mode, which by default gives 2.5 -> 2 and 3.5 -> 4.
    return static_cast<int>(std::nearbyint(v));
}

// Casting any integer would give an enum value without a name, so only the listed formats pass.
// The callers evaluate this as an argument, so a bad format raises its error before any render
// target is touched.
TextureFormat FormatArg(int value) {
    switch (value) {
        case static_cast<int>(TextureFormat::RGB24):
        case static_cast<int>(TextureFormat::RGBA32):
        case static_cast<int>(TextureFormat::ARGB32):
            return static_cast<TextureFormat>(value);
        default:
            throw engine::LuaArgError(
                "textureFormat " + std::to_string(value) +
                " is not one of TextureFormat.RGB24 (3), RGBA32 (4), ARGB32 (5)");
    }
}

// Puts back the active render target and the cameras' targets when the capture ends, however
// it ends.
class CaptureScope {
public:
    explicit CaptureScope(const std::vector<engine::Camera*>& cameras)
        : active_(engine::RenderTexture::active()) {
        // The targets are all recorded before the capture changes the first one, so a camera
        // listed twice gets its original target back both times.
        for (engine::Camera* camera : cameras)
            cameras_.push_back({engine::Ref<engine::Camera>(camera), camera->targetTexture()});
    }
    ~CaptureScope() {
        engine::RenderTexture::SetActive(active_);
        // The cameras are held by Ref because the rectangle function can run script code in
        // between; one that no longer exists is skipped.
        for (auto& [camera, target] : cameras_)
            if (camera) camera->SetTargetTexture(target);
    }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

private:
    // Shared ownership keeps the previous targets alive while nothing else may be using them.
    std::shared_ptr<engine::RenderTexture> active_;
    std::vector<std::pair<engine::Ref<engine::Camera>, std::shared_ptr<engine::RenderTexture>>>
        cameras_;
};

// The canvas at or above the element, or nullptr.
engine::Canvas* CanvasAbove(const engine::RectTransform* rect) {
    // The search starts at the element itself and stops at the nearest canvas, which may be nested
    // in another; the caller goes on to the root.
    for (const engine::Transform* t = rect; t != nullptr; t = t->parent()) {
        if (auto* canvas = t->gameObject()->GetComponent<engine::Canvas>()) return canvas;
    }
    return nullptr;
}

}  // namespace

bool LuaCallCapture::CombineTexture(const engine::Texture2D& background,
                                    const engine::Texture2D& watermark, int offsetX, int offsetY,
                                    const std::string& savePath) {
    // Only an offset past the right or upper limit is refused. A negative one crops the watermark:
    // with offsetX -10, background column 0 shows watermark column 10.
    if (offsetX >= background.width || offsetY >= background.height) {
        _l::l("水印初始位置设置错误，超出背景大小");
        return false;
    }
    auto result = engine::Texture2D::Create(background.width, background.height);
    if (!result) return false;
    for (int j = 0; j < background.height; ++j) {
        for (int i = 0; i < background.width; ++i) {
            engine::Color c = background.GetPixel(i, j);
            if (i >= offsetX && i < offsetX + watermark.width && j >= offsetY &&
                j < offsetY + watermark.height) {
                // Subtracting the offset turns background coordinates into watermark ones: with
                // offsetX 100, column 130 reads watermark column 30.
                const engine::Color w = watermark.GetPixel(i - offsetX, j - offsetY);
                // The watermark's alpha weights all four channels, alpha included: red 0.2 under
                // red 1.0 at alpha 0.5 gives 0.2 + 0.8 * 0.5 = 0.6. The clamp keeps the blend
                // between the two colours.
                const float a = std::clamp(w.a, 0.0f, 1.0f);
                c = {c.r + (w.r - c.r) * a, c.g + (w.g - c.g) * a, c.b + (w.b - c.b) * a,
                     c.a + (w.a - c.a) * a};
            }
            result->SetPixel(i, j, c);
        }
    }
    result->Apply();
    return FileUtils::Instance().SaveTextureToFile(*result, savePath);
}

// Zero asks for the quality setting, and a zero there becomes 1, so zero never reaches
// RenderTexture::Create. With a quality of 4, an argument of 0 gives 4 and an argument of 2 stays
// 2.
int LuaCallCapture::AntiAliasingFor(int antiAliasing) {
    if (antiAliasing != 0) return antiAliasing;
    const int quality = engine::QualitySettings::antiAliasing();
    return quality != 0 ? quality : 1;
}

std::shared_ptr<engine::Texture2D> LuaCallCapture::GrabCameraTexture(
    const RectFunc& rectFunc, const std::vector<engine::Camera*>& cameras, int depth,
    int antiAliasing, TextureFormat textureFormat, std::optional<int> RTWidth,
    std::optional<int> RTHeight) {
    if (!rectFunc || cameras.empty()) return nullptr;
    // Each size falls back on its own, so a given width can go with the screen's height.
    const int width = RTWidth.value_or(engine::Screen::width());
    const int height = RTHeight.value_or(engine::Screen::height());
    // The scope is made before the target, so the target is dropped before the previous one is
    // put back and no camera keeps it.
    CaptureScope scope(cameras);
    auto target =
        engine::RenderTexture::Create(width, height, depth, AntiAliasingFor(antiAliasing));
    if (!target) return nullptr;
    // The cameras share one target and draw in list order, so the order the script gives matters
    // where their pictures overlap.
    for (engine::Camera* camera : cameras) {
        camera->SetTargetTexture(target);
        camera->Render();
    }
    // Asked for only now, while the cameras still point at the target, so a function that measures
    // through them sees the setup the picture was drawn with.
    const std::optional<engine::Rect> rect = rectFunc();
    if (!rect) {
        _l::e("GrabCameraTexture: the rectangle function gave no rectangle");
        return nullptr;
    }
    const int x = RoundHalfEven(rect->x), y = RoundHalfEven(rect->y);
    const int w = RoundHalfEven(rect->width), h = RoundHalfEven(rect->height);
    // The test follows the rounding: a width of 0.5 becomes 0 and counts as empty, as does a
    // negative size.
    if (w < 1 || h < 1) {
        _l::e("GrabCameraTexture: the capture rectangle {0}x{1} is empty", w, h);
        return nullptr;
    }
    // ReadPixels copies from the active render target, so the target must be made active before
    // it; the scope puts the earlier one back.
    engine::RenderTexture::SetActive(target);
    auto texture = engine::Texture2D::Create(w, h, "GrabCameraTexture");
    if (!texture) return nullptr;
    texture->ReadPixels({static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h)},
                        0, 0);
    if (textureFormat == TextureFormat::RGB24) {
        // Pixels are four bytes each with alpha last, so indexes 3, 7, 11 and so on are made
        // opaque. This is the only place the format has an effect: RGBA32 and ARGB32 give the same
        // texture.
        for (std::size_t k = 3; k < texture->pixels.size(); k += 4)
            texture->pixels[k] = 255;
    }
    texture->Apply();
    return texture;
}

std::shared_ptr<engine::Texture2D> LuaCallCapture::GrabCameraTextureByUI(
    engine::RectTransform* rectTransform, engine::Camera* camera,
    std::optional<engine::Vector2> offset, int depth, int antiAliasing,
    TextureFormat textureFormat) {
    if (camera == nullptr) return nullptr;
    // Held by Ref because the element is measured after the camera has rendered. If it is null by
    // then, the measured rectangle is empty and the capture logs an error and returns null.
    engine::Ref<engine::RectTransform> rect(rectTransform);
    return GrabCameraTexture(
        [rect, offset]() -> std::optional<engine::Rect> {
            return RectTransformScreenRect(rect.get(), offset, nullptr);
        },
        {camera}, depth, antiAliasing, textureFormat);
}

engine::Rect LuaCallCapture::RectTransformScreenRect(const engine::RectTransform* rectTransorm,
                                                     std::optional<engine::Vector2> offset,
                                                     const engine::Camera*) {
    engine::Canvas* canvas = rectTransorm ? CanvasAbove(rectTransorm) : nullptr;
    // Without an element or a canvas above it the result is the empty rectangle, and the offset is
    // not added.
    if (canvas == nullptr) return {};
    // Render mode and camera are read from the root canvas, since the nearest one may be nested.
    engine::Canvas* root = canvas->rootCanvas();
    const engine::Rect r = rectTransorm->rect();
    engine::Rect out;
    engine::Camera* camera = root->worldCamera();
    const engine::RenderMode mode = root->renderMode();
    if (mode == engine::RenderMode::ScreenSpaceCamera && camera != nullptr) {
        // The rectangle is centred on the element's projected position, and half its size is
        // measured by projecting a point half the width and height away. With p0 at (400, 300) and
        // p1 at (450, 320) the size is 100 x 40 and the corner (350, 280).
        const engine::Vector3 p0 = camera->WorldToScreenPoint(rectTransorm->position());
        const engine::Vector3 p1 = camera->WorldToScreenPoint(
            rectTransorm->TransformPoint({r.width * 0.5f, r.height * 0.5f, 0}));
        const float w = (p1.x - p0.x) * 2, h = (p1.y - p0.y) * 2;
        out = {p0.x - w * 0.5f, p0.y - h * 0.5f, w, h};
    } else if (mode != engine::RenderMode::WorldSpace) {
        // An overlay canvas, or a camera canvas without its camera (which draws as an overlay).
        const engine::Vector3 centre = rectTransorm->position();
        // No projection is needed here: world positions count as pixels, and only the scale is
        // applied. A 200 x 50 element at scale 1.5 centred on (400, 300) gives corner (250, 262.5)
        // and size 300 x 75.
        const engine::Vector3 scale = rectTransorm->lossyScale();
        const float hw = r.width * scale.x * 0.5f, hh = r.height * scale.y * 0.5f;
        out = {centre.x - hw, centre.y - hh, hw * 2, hh * 2};
    }
    // With a world-space root canvas neither branch has run, so the offset is added to an all-zero
    // rectangle.
    if (offset) {
        out.x += offset->x;
        out.y += offset->y;
    }
    return out;
}

void LuaCallCapture::Bind(engine::LuaClass& luaCall, engine::LuaState& state) {
    // The numbers must match the C++ enum's values, because FormatArg compares the integer a
    // script passes with those.
    state.Enum<TextureFormat>("TextureFormat", {{"RGB24", 3}, {"RGBA32", 4}, {"ARGB32", 5}});

    using TextureArg = const engine::Texture2D&;
    luaCall.Static("CombineTexture", [](TextureArg background, TextureArg watermark, int offsetX,
                                        int offsetY, std::string savePath) {
        // The script gets no result: whether the file was saved is not passed on.
        CombineTexture(background, watermark, offsetX, offsetY, savePath);
    });

    // The script's rectangle function as the capture's: what it returns, read as a Rect.
    auto rectOf = [](engine::LuaFunction fn) -> RectFunc {
        // A missing function must become an empty RectFunc, not a lambda around nothing, because
        // the capture tests for that and returns null before it renders.
        if (!fn.Valid()) return {};
        return [fn]() -> std::optional<engine::Rect> {
            engine::LuaCallResult r = fn.Call();
            lua_State* L = fn.Ref().MainThread();
            // A script error, no result and a closed state all count as no rectangle, which the
            // capture logs before it returns null.
            if (!r.ok || r.results.empty() || L == nullptr) return std::nullopt;
            engine::LuaStackGuard guard(L);
            // Only the first result is read; it has to be on the stack for the Rect conversion,
            // and the guard removes it again.
            r.results.front().Push(L);
            if (!engine::LuaStack<engine::Rect>::Is(L, -1)) return std::nullopt;
            return engine::LuaStack<engine::Rect>::Get(L, -1);
        };
    };
    auto grab = [rectOf](engine::LuaFunction rectFunc, CameraList cameras, int depth, int aa,
                         int format, std::optional<int> w, std::optional<int> h) {
        return GrabCameraTexture(rectOf(std::move(rectFunc)), cameras.cameras, depth, aa,
                                 FormatArg(format), w, h);
    };
    luaCall
        .Static("GrabCameraTexture",
                [grab](engine::LuaFunction f, CameraList c, int depth, int aa, int format) {
                    return grab(std::move(f), std::move(c), depth, aa, format, {}, {});
                })
        .Static("GrabCameraTexture",
                [grab](engine::LuaFunction f, CameraList c, int depth, int aa, int format, int w) {
                    return grab(std::move(f), std::move(c), depth, aa, format, w, {});
                })
        .Static("GrabCameraTexture", [grab](engine::LuaFunction f, CameraList c, int depth, int aa,
                                            int format, int w, int h) {
            return grab(std::move(f), std::move(c), depth, aa, format, w, h);
        });

    // A plain Transform gives null here, which leads to an empty rectangle and not to a script
    // error.
    auto rectArg = [](const TransformArg& t) {
        return dynamic_cast<engine::RectTransform*>(t.transform);
    };
    // A nil argument and a component that is no camera both give null, for which
    // GrabCameraTextureByUI returns null at once.
    auto cameraArg = [](const std::optional<ComponentArg>& c) {
        return c ? dynamic_cast<engine::Camera*>(c->component) : nullptr;
    };
    // The overloads capture rectArg and cameraArg by value because they run long after Bind has
    // returned.
    luaCall
        .Static(
            "GrabCameraTextureByUI",
            [=](TransformArg t, std::optional<ComponentArg> camera, int depth, int aa, int format) {
                return GrabCameraTextureByUI(rectArg(t), cameraArg(camera), std::nullopt, depth, aa,
                                             FormatArg(format));
            })
        .Static("GrabCameraTextureByUI",
                [=](TransformArg t, std::optional<ComponentArg> camera,
                    std::optional<engine::Vector2> offset, int depth, int aa, int format) {
                    return GrabCameraTextureByUI(rectArg(t), cameraArg(camera), offset, depth, aa,
                                                 FormatArg(format));
                });
    luaCall
        .Static("RectTransformScreenRect",
                [=](TransformArg t) { return RectTransformScreenRect(rectArg(t), {}, nullptr); })
        .Static("RectTransformScreenRect",
                [=](TransformArg t, std::optional<engine::Vector2> offset) {
                    return RectTransformScreenRect(rectArg(t), offset, nullptr);
                })
        .Static("RectTransformScreenRect",
                [=](TransformArg t, std::optional<engine::Vector2> offset,
                    std::optional<ComponentArg> renderCamera) {
                    return RectTransformScreenRect(rectArg(t), offset, cameraArg(renderCamera));
                });
}

}  // namespace host
