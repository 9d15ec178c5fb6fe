// The tween handle, animation curves and the tween enumerations for the scripts.
//
// Every tween a script gets (from GlideTools, GlideExtend, a sequence) is a `Tween`:
//   tw:Kill()  tw:Kill(true)     stop; with true, jump to the end first (its callbacks run)
//   tw:Complete()                the same as tw:Kill(true)
//   tw:Pause()  tw:Play()
//   tw:SetLoops(n[, loopType])   n = -1 loops for ever
//   tw:SetEase(ease | curve)     an Ease number or an AnimationCurve
//   tw:SetDelay(seconds)
//   tw:SetUpdate(ignoreTimeScale)
//   tw:OnComplete(fn)            fn() once at the end (nil removes it)
//   tw:OnUpdate(fn)              fn() at every step
//   tw.isActive, tw.isPlaying, tw.isComplete, tw.duration, tw.elapsed, tw.loops
// Pause, Play and the setters return the tween, so calls chain (tw:SetDelay(1):SetLoops(2)).
// AnimationCurve: curve:Evaluate(t), curve.length.
// Enumerations (global tables of numbers): Ease, LoopType, RotateMode, PathType, PathMode.
//
// A Lua error inside a callback is logged with its traceback; the tween goes on.
#include <memory>
#include <string>
#include <utility>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/tween/AnimationCurve.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweens.h"
#include "host/script/BindingSupport.h"
#include "host/script/HostBindings.h"
#include "host/script/WidgetCallbacks.h"

namespace host {
namespace {

using engine::Tween;

std::shared_ptr<Tween> Self(Tween& t) {
    return t.shared_from_this();
}

}  // namespace

void BindTweens(engine::LuaState& state) {
    std::vector<std::pair<std::string, std::int64_t>> eases;
    for (int e = 0; e < engine::kEaseCount; ++e)
        eases.emplace_back(std::string(engine::EaseName(static_cast<engine::Ease>(e))), e);
    state.Enum<engine::Ease>("Ease", eases);
    state.Enum<engine::LoopType>("LoopType", {{"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2}});
    state.Enum<engine::RotateMode>(
        "RotateMode",
        {{"Fast", 0}, {"FastBeyond360", 1}, {"WorldAxisAdd", 2}, {"LocalAxisAdd", 3}});
    state.Enum<engine::PathType>("PathType", {{"Linear", 0}, {"CatmullRom", 1}});
    state.Enum<engine::PathMode>(
        "PathMode", {{"Ignore", 0}, {"Full3D", 1}, {"TopDown2D", 2}, {"Sidescroller2D", 3}});

    engine::LuaClass curve = state.Class("AnimationCurve");
    curve.Method<engine::AnimationCurve>(
        "Evaluate", [](engine::AnimationCurve& c, float t) { return c.Evaluate(t); });
    curve.Property<engine::AnimationCurve>("length",
                                           [](engine::AnimationCurve& c) { return c.length(); });

    engine::LuaClass tw = state.Class("Tween");
    tw.Method<Tween>("Kill", [](Tween& t) { t.Kill(false); })
        .Method<Tween>("Kill", [](Tween& t, bool complete) { t.Kill(complete); })
        .Method<Tween>("Complete", [](Tween& t) { t.Complete(); })
        .Method<Tween>("Pause",
                       [](Tween& t) {
                           t.Pause();
                           return Self(t);
                       })
        .Method<Tween>("Play",
                       [](Tween& t) {
                           t.Play();
                           return Self(t);
                       })
        .Method<Tween>("SetLoops",
                       [](Tween& t, int loops) {
                           t.SetLoops(loops);
                           return Self(t);
                       })
        .Method<Tween>("SetLoops",
                       [](Tween& t, int loops, engine::LoopType type) {
                           t.SetLoops(loops, type);
                           return Self(t);
                       })
        .Method<Tween>("SetEase",
                       [](Tween& t, engine::Ease ease) {
                           t.SetEase(ease);
                           return Self(t);
                       })
        .Method<Tween>("SetEase",
                       [](Tween& t, engine::AnimationCurve& c) {
                           t.SetEase(std::make_shared<const engine::AnimationCurve>(c));
                           return Self(t);
                       })
        .Method<Tween>("SetDelay",
                       [](Tween& t, float seconds) {
                           if (engine::tweens::CheckFinite("Tween:SetDelay", "delay", seconds))
                               t.SetDelay(seconds);
                           return Self(t);
                       })
        .Method<Tween>("SetUpdate",
                       [](Tween& t, bool ignoreTimeScale) {
                           t.SetUpdate(ignoreTimeScale);
                           return Self(t);
                       })
        .Method<Tween>("OnComplete",
                       [](Tween& t, engine::LuaFunction fn) {
                           t.OnComplete(binding::ToCallback<>(fn));
                           return Self(t);
                       })
        .Method<Tween>("OnUpdate",
                       [](Tween& t, engine::LuaFunction fn) {
                           t.OnUpdate(binding::ToCallback<>(fn));
                           return Self(t);
                       })
        .Property<Tween>("isActive", [](Tween& t) { return t.IsActive(); })
        .Property<Tween>("isPlaying", [](Tween& t) { return t.IsPlaying(); })
        .Property<Tween>("isComplete", [](Tween& t) { return t.IsComplete(); })
        .Property<Tween>("duration", [](Tween& t) { return t.duration(); })
        .Property<Tween>("elapsed", [](Tween& t) { return t.Elapsed(); })
        .Property<Tween>("loops", [](Tween& t) { return t.loops(); });
}

}  // namespace host
