// MeshRenderer, ParticleSystem, SkeletonGraphic and Gyroscope.

#include <algorithm>
#include <mutex>

#include "engine/scene/GameObject.h"
#include "engine/ui/Gyroscope.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/SkeletonGraphic.h"

namespace engine {
namespace {

// Guards both g_gyroEnabled and g_attitude, so a reader gets a flag and an attitude that belong
// together.
std::mutex g_gyroLock;
bool g_gyroEnabled = false;
Quaternion g_attitude;

Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// The value of sorted keys at `time`, by `get` and `mix`.
template <typename Key, typename V, typename Get, typename Mix>
V Sample(std::vector<Key> keys, float time, V fallback, Get get, Mix mix) {
    // The keys come in by value, so the sort below works on a copy and the gradient keeps its own
    // order.
    if (keys.empty()) return fallback;
    // A stable sort keeps keys with equal times in list order, which makes a hard step possible.
    // With keys at 0, 0.5, 0.5 and 1, time 0.5 gives the first of the pair, while 0.6 blends from
    // the second one with t = 0.2.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
    if (time <= keys.front().time) return get(keys.front());
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            const float t = span > 0 ? (time - keys[i - 1].time) / span : 1.0f;
            return mix(get(keys[i - 1]), get(keys[i]), t);
        }
    }
    return get(keys.back());
}

}  // namespace

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    shared_ = std::move(material);
}

// The first call replaces the shared material with a copy of its own, so changes made through the
// result do not reach the other users of the original. Later calls return the same copy. With no
// material set, a default one is created and named "Default (Instance)".
const std::shared_ptr<Material>& MeshRenderer::material() {
    if (!instanced_) {
        auto instance = std::make_shared<Material>(shared_ ? Material(*shared_) : Material());
        instance->name = (shared_ ? shared_->name : std::string("Default")) + " (Instance)";
        shared_ = std::move(instance);
        instanced_ = true;
    }
    return shared_;
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> material) {
    shared_ = std::move(material);
    // A material given here counts as the renderer's own, so material() returns it without
    // copying. Null clears the flag, and the next material() call builds a default.
    instanced_ = shared_ != nullptr;
}

// Colour and alpha are sampled from separate key lists that need not share times; the alpha inside
// a colour key is ignored. An empty list falls back to white or to full opacity.
Color Gradient::Evaluate(float time) const {
    const Color rgb = Sample(
        colorKeys, time, Color::White(), [](const GradientColorKey& k) { return k.color; },
        [](Color a, Color b, float t) { return Lerp(a, b, t); });
    const float alpha = Sample(
        alphaKeys, time, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; },
        [](float a, float b, float t) { return a + (b - a) * t; });
    return {rgb.r, rgb.g, rgb.b, alpha};
}

void ParticleSystem::SetStartColor(MinMaxGradient color) {
    // Every part is checked whatever the mode, so a bad gradient key refuses even a plain colour.
    // After a refusal the previous start colour stays.
    bool finite = IsFinite(color.color) && IsFinite(color.colorMin);
    for (const GradientColorKey& key : color.gradient.colorKeys)
        finite = finite && IsFinite(key.color) && IsFinite(key.time);
    for (const GradientAlphaKey& key : color.gradient.alphaKeys)
        finite = finite && IsFinite(key.alpha) && IsFinite(key.time);
    if (!finite) {
        WarnNonFinite("ParticleSystem::SetStartColor", name());
        return;
    }
    startColor_ = std::move(color);
}

void ParticleSystem::Play(bool withChildren) {
    playing_ = true;
    ++plays_;
    if (!withChildren) return;
    for (ParticleSystem* child : gameObject()->GetComponentsInChildren<ParticleSystem>()) {
        // This system was counted above, so it is skipped here. The others are marked directly,
        // because calling Play(true) on them would walk their subtrees again and count deeper
        // systems more than once.
        if (child != this) {
            child->playing_ = true;
            ++child->plays_;
        }
    }
}

void ParticleSystem::Stop(bool withChildren) {
    playing_ = false;
    if (!withChildren) return;
    for (ParticleSystem* child : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
        child->playing_ = false;
}

void ParticleSystem::Start() {
    // A system that was already told to play is not counted twice. Children are left out because
    // each one decides by its own playOnAwake.
    if (playOnAwake && !playing_) Play(false);
}

void SkeletonGraphic::SetAnimation(std::string name, bool loop) {
    animation_ = std::move(name);
    loop_ = loop;
}

void SkeletonGraphic::FireEvent(const std::string& eventName) {
    onEvent_.Invoke("event '" + eventName + "' of the skeleton '" + name() + "'", eventName);
}

bool Gyroscope::enabled() {
    std::lock_guard guard(g_gyroLock);
    return g_gyroEnabled;
}

void Gyroscope::SetEnabled(bool enabled) {
    std::lock_guard guard(g_gyroLock);
    g_gyroEnabled = enabled;
}

Quaternion Gyroscope::attitude() {
    std::lock_guard guard(g_gyroLock);
    // While disabled the stored attitude is hidden but kept, so enabling again brings back the
    // last one set.
    return g_gyroEnabled ? g_attitude : Quaternion::identity();
}

void Gyroscope::SetAttitude(Quaternion attitude) {
    if (!AcceptFinite(attitude, "Gyroscope::SetAttitude", "gyroscope")) return;
    std::lock_guard guard(g_gyroLock);
    g_attitude = attitude.Normalized();
}

void Gyroscope::Reset() {
    std::lock_guard guard(g_gyroLock);
    g_gyroEnabled = false;
    g_attitude = {};
}

}  // namespace engine
