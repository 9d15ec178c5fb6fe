#pragma once
// Shader and Material: the drawing models.
//
// A Shader is a name. Shader::Find knows the built-in names the renderer draws (see
// Shader::BuiltInNames: the default interface shader, "Frame/UI/Grey", the two-pass blur and
// the particle and texture-scrolling ones); any other name gives a shader that exists but
// reports isSupported() false, so content that names an unknown shader still loads and draws
// with the default. Find("") gives nullptr.
//
// A Material names a shader and holds colour and float properties by name, the main texture with
// its offset and tiling, and a render queue. "_Color" is `color()`; "_MainTex" offset and tiling
// are the main texture's. A copy (Material(const Material&), or Renderer::material()) is a new
// instance with the same values. Setters refuse NaN and infinite values with a warning.
//
// NOT thread safe: main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Asset.h"
#include "engine/base/Math.h"

namespace engine {

class Shader {
public:
    // The shader of that name; nullptr for an empty name. Unknown names give an unsupported
    // shader of that name (one instance per name).
    static std::shared_ptr<const Shader> Find(std::string_view name);
    static const std::vector<std::string>& BuiltInNames();
    // The name of the default interface shader ("UI/Default").
    static const std::string& DefaultName();

    const std::string& name() const { return name_; }
    bool isSupported() const { return supported_; }

    Shader(std::string name, bool supported) : name_(std::move(name)), supported_(supported) {}

private:
    std::string name_;
    bool supported_;
};

class Material {
public:
    // A material of the shader (nullptr: the default interface shader).
    explicit Material(std::shared_ptr<const Shader> shader = nullptr);
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    std::string name;

    const std::shared_ptr<const Shader>& shader() const { return shader_; }
    // nullptr keeps the current shader (an error in the log).
    void SetShader(std::shared_ptr<const Shader> shader);
    // The name of the shader this material draws with.
    const std::string& shaderName() const;

    Color color() const { return GetColor("_Color"); }
    void SetColor(Color color) { SetColor("_Color", color); }
    // Unknown properties read as white (colours) or 0 (floats).
    Color GetColor(std::string_view property) const;
    void SetColor(std::string_view property, Color value);
    float GetFloat(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    bool HasProperty(std::string_view property) const;

    const std::shared_ptr<const Texture2D>& mainTexture() const { return mainTexture_; }
    void SetMainTexture(std::shared_ptr<const Texture2D> texture) {
        mainTexture_ = std::move(texture);
    }
    Vector2 mainTextureOffset() const { return offset_; }
    void SetMainTextureOffset(Vector2 offset);
    Vector2 mainTextureScale() const { return scale_; }
    void SetMainTextureScale(Vector2 scale);
    int renderQueue = 3000;

    // Changes of properties, shader, texture and its offset or tiling since creation (the
    // renderer compares it to redraw what uses the material).
    std::uint64_t version() const { return version_; }

private:
    std::shared_ptr<const Shader> shader_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::shared_ptr<const Texture2D> mainTexture_;
    Vector2 offset_{0, 0};
    Vector2 scale_{1, 1};
    std::uint64_t version_ = 0;
};

// Whether the device can run camera image effects (true on the desktop); tests switch it.
class SystemInfo {
public:
    static bool supportsImageEffects();
    static void SetSupportsImageEffects(bool supported);
};

}  // namespace engine
