/*
 * Looks up shaders by name and stores the property values a material draws with. Shader lookups
 * share one process-wide table, so equal names yield the same object. A material starts with a
 * non-null shader and keeps one. Each setter here checks its input first, then stores it and
 * raises the version, so a refused value changes neither.
 */
#include "engine/ui/Material.h"

#include <atomic>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/scene/Quaternion.h"

namespace engine {
namespace {

std::atomic<bool> g_imageEffects{true};

}  // namespace

const std::vector<std::string>& Shader::BuiltInNames() {
    // Order matters: DefaultName returns the first entry, so that one must stay in front.
    static const std::vector<std::string> names{
        "UI/Default",         "Frame/UI/Grey",           "Frame/Effect/GaussianBlur",
        "Particles/Additive", "Particles/Alpha Blended", "Frame/Effect/UVAnimation",
        "Sprites/Default",    "Unlit/Texture",
    };
    return names;
}

const std::string& Shader::DefaultName() {
    return BuiltInNames().front();
}

std::shared_ptr<const Shader> Shader::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Shader>, std::less<>> shaders;
    // Held across both lookup and insertion, so two threads asking for a new name cannot each
    // create a shader for it.
    std::lock_guard guard(lock);
    if (auto it = shaders.find(name); it != shaders.end()) return it->second;
    bool supported = false;
    for (const std::string& known : BuiltInNames())
        supported = supported || known == name;
    auto shader = std::make_shared<const Shader>(std::string(name), supported);
    // Unsupported names are cached too, and entries are never removed, so a shader outlives the
    // materials using it.
    shaders.emplace(std::string(name), shader);
    return shader;
}

// The fallback keeps shader_ non-null, which shaderName relies on when it dereferences without a
// check.
Material::Material(std::shared_ptr<const Shader> shader)
    : shader_(shader ? std::move(shader) : Shader::Find(Shader::DefaultName())) {}

void Material::SetShader(std::shared_ptr<const Shader> shader) {
    if (!shader) {
        Log::Error("Material::SetShader: no shader given for '" + name + "'");
        return;
    }
    shader_ = std::move(shader);
    ++version_;
}

const std::string& Material::shaderName() const {
    return shader_->name();
}

Color Material::GetColor(std::string_view property) const {
    auto it = colors_.find(property);
    return it == colors_.end() ? Color::White() : it->second;
}

void Material::SetColor(std::string_view property, Color value) {
    if (!AcceptFinite(value, "Material::SetColor", name)) return;
    colors_.insert_or_assign(std::string(property), value);
    // Counts accepted calls, not differences: setting the same colour twice raises the version by
    // 2.
    ++version_;
}

float Material::GetFloat(std::string_view property) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(std::string_view property, float value) {
    if (!AcceptFinite(value, "Material::SetFloat", name)) return;
    floats_.insert_or_assign(std::string(property), value);
    ++version_;
}

bool Material::HasProperty(std::string_view property) const {
    // "_MainTex" always exists, but "_Color" counts only once set, although reading it earlier
    // gives white.
    return colors_.contains(property) || floats_.contains(property) || property == "_MainTex";
}

void Material::SetMainTextureOffset(Vector2 offset) {
    if (!AcceptFinite(offset, "Material::SetMainTextureOffset", name)) return;
    offset_ = offset;
    ++version_;
}

void Material::SetMainTextureScale(Vector2 scale) {
    if (!AcceptFinite(scale, "Material::SetMainTextureScale", name)) return;
    scale_ = scale;
    ++version_;
}

bool SystemInfo::supportsImageEffects() {
    return g_imageEffects.load();
}

void SystemInfo::SetSupportsImageEffects(bool supported) {
    g_imageEffects.store(supported);
}

}  // namespace engine
