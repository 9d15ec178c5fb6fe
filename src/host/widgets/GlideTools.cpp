/*
 * Builds tweens through the engine's tween functions and gives each one its ease, clock, delay and
 * completion call. Most public methods create a tween and pass it to one of the helpers in the
 * unnamed namespace. A refused tween arrives there as null and goes back to the caller as nullptr,
 * so no helper touches it. For a sequence, call CreateSequence first, then SeAppendTw and CallFunC
 * in playing order, with tweens made with asSequence so that they carry no completion call of
 * their own. Nothing is stored here between calls.
 */
#include "host/widgets/GlideTools.h"

#include <utility>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Material.h"
#include "host/logging/CallbackBorder.h"
#include "host/logging/_l.h"

namespace host {
namespace {

using engine::Ease;
using engine::Vector3;

// The completion call of a GlideTools tween: skipped when absent; a throwing handler is logged.
void OnEnd(engine::Tween& tween, GlideTools::Handler handler) {
    if (!handler) return;
    // The handler is moved into the callback, so the tween owns it and the caller's copy can go
    // away at once. CallSafely keeps an exception from a handler out of the tween library's
    // update.
    tween.OnComplete([handler = std::move(handler)] { CallSafely("GlideTools", handler); });
}

// The settings that DOScale, DORotation, DOShakePosition and DOColor share: real time, loops,
// delay, and the completion call unless the tween is meant for a sequence.
GlideTools::TweenPtr Finish(GlideTools::TweenPtr tween, GlideTools::Handler handler, int loop,
                            engine::LoopType loopType, bool asSequence, float delay) {
    // Null means that the tween function refused its input. Passing it on lets the callers chain
    // into this helper without a test of their own.
    if (!tween) return nullptr;
    tween->SetUpdate(true).SetLoops(loop, loopType).SetDelay(delay);
    // With asSequence the handler is dropped, not kept for later. A caller that wants a call at
    // this point of a sequence has to add it with CallFunC.
    if (!asSequence) OnEnd(*tween, std::move(handler));
    return tween;
}

// The callers run this check before they create the tween. A created tween starts by itself, so
// refusing the delay afterwards would leave a tween running that the caller has no pointer to.
bool FiniteDelay(const char* where, float delay) {
    return engine::tweens::CheckFinite(where, "delay", delay);
}

// Shared by DOCurve and DOLocalCurve, which differ only in `local`: false moves the world
// position, true the local one. The three points go to the path in the order start, control, end.
// No ease is set, so the library's default applies.
GlideTools::TweenPtr Curve(engine::GameObject& go, Vector3 start, Vector3 control, Vector3 end,
                           float time, GlideTools::Handler handler, engine::PathType pathType,
                           engine::PathMode pathMode, int resolution, bool local) {
    auto tween = engine::tweens::Path(*go.transform(), {start, control, end}, time, pathType,
                                      pathMode, resolution, local);
    if (tween) OnEnd(*tween, std::move(handler));
    return tween;
}

// DOLocalMove and DOMove: the ease and the completion call, on game time.
GlideTools::TweenPtr Eased(GlideTools::TweenPtr tween, GlideTools::Handler handler, Ease ease) {
    if (!tween) return nullptr;
    tween->SetEase(ease);
    OnEnd(*tween, std::move(handler));
    return tween;
}

// Tof and Toi: real time; onUpdate(value, 0) at every step before the end, then (to, 1) once.
template <typename T>
GlideTools::TweenPtr Counting(const char* what, std::shared_ptr<engine::ValueTween<T>> tween, T to,
                              std::function<void(T, int)> onUpdate, Ease ease) {
    // Tof and Toi hand over the result of the tween function unchecked, so a refused range or
    // duration ends here.
    if (!tween) return nullptr;
    tween->SetEase(ease).SetUpdate(true);
    // Without onUpdate the tween still runs and is returned, but reports nothing.
    if (onUpdate) {
        // The tween owns these callbacks, so the raw pointer is good whenever they run.
        auto* self = tween.get();
        // The step that completes the tween is skipped here because OnComplete reports it. Without
        // the test the end would arrive twice: a Toi from 0 to 3 would give (3, 0) and then (3,
        // 1). A shared_ptr captured here would make the tween own itself and never be freed.
        tween->OnUpdate([what, self, onUpdate] {
            if (!self->IsComplete()) CallSafely(what, onUpdate, self->value(), 0);
        });
        // `to` is captured instead of reading the tween's value, so the last report is free of
        // interpolation rounding. Each of the two lambdas holds its own copy of onUpdate, so a
        // callable that keeps state by value has two separate states.
        tween->OnComplete([what, to, onUpdate] { CallSafely(what, onUpdate, to, 1); });
    }
    return tween;
}

}  // namespace

// Takes neither delay nor loops, so it goes through Eased and not Finish. That choice is also what
// leaves it on game time.
GlideTools::TweenPtr GlideTools::DOLocalMove(engine::GameObject& go, Vector3 endValue, float time,
                                             Handler completeHander, Ease easeType) {
    return Eased(engine::tweens::LocalMove(*go.transform(), endValue, time),
                 std::move(completeHander), easeType);
}

GlideTools::TweenPtr GlideTools::DOMove(engine::GameObject& go, Vector3 endValue, float time,
                                        Handler completeHander, Ease easeType) {
    return Eased(engine::tweens::Move(*go.transform(), endValue, time), std::move(completeHander),
                 easeType);
}

GlideTools::TweenPtr GlideTools::DOScale(engine::GameObject& go, Vector3 endValue, float time,
                                         Handler completeHander, Ease easeType, int loop,
                                         engine::LoopType loopType, bool asSequence, float delay) {
    if (!FiniteDelay("DOScale", delay)) return nullptr;
    auto tween = engine::tweens::LocalScale(*go.transform(), endValue, time);
    // The ease is set here because Finish takes none. DOShakePosition and DOColor go through
    // Finish too and keep the ease they were created with.
    if (tween) tween->SetEase(easeType);
    return Finish(tween, std::move(completeHander), loop, loopType, asSequence, delay);
}

GlideTools::TweenPtr GlideTools::DORotation(engine::GameObject& go, Vector3 endValue, float time,
                                            Handler completeHander, Ease easeType, int loop,
                                            engine::LoopType loopType, bool asSequence, float delay,
                                            engine::RotateMode rotateMode) {
    // Delay is the one value tested here. A bad end value or time shows up as a null tween below,
    // which Finish passes on.
    if (!FiniteDelay("DORotation", delay)) return nullptr;
    auto tween = engine::tweens::LocalRotate(*go.transform(), endValue, time, rotateMode);
    if (tween) tween->SetEase(easeType);
    return Finish(tween, std::move(completeHander), loop, loopType, asSequence, delay);
}

GlideTools::TweenPtr GlideTools::DOShakePosition(engine::GameObject& go, float time,
                                                 Handler completeHander, float strength,
                                                 int vibrato, bool asSequence, float delay) {
    // The tests stop at the first failure, so when delay and strength are both bad only the delay
    // is reported.
    if (!FiniteDelay("DOShakePosition", delay) ||
        !engine::tweens::CheckFinite("DOShakePosition", "strength", strength))
        return nullptr;
    // One strength fills all three axes, so the object shakes in depth as well as across the
    // screen.
    auto tween = engine::tweens::ShakePosition(
        *go.transform(), time, Vector3{strength, strength, strength}, vibrato, 90, false, true);
    // The shake plays once. With a single loop the loop type has no effect and merely fills the
    // parameter.
    return Finish(tween, std::move(completeHander), 1, engine::LoopType::Restart, asSequence,
                  delay);
}

GlideTools::TweenPtr GlideTools::DOColor(const std::shared_ptr<engine::Material>& mat,
                                         engine::Color endValue, float time, Handler completeHander,
                                         bool asSequence, float delay) {
    // The material is a shared pointer that may be empty, unlike the objects the other methods
    // take by reference, so it is tested before anything else.
    if (!mat) {
        _l::e("GlideTools.DOColor: no material");
        return nullptr;
    }
    if (!FiniteDelay("DOColor", delay)) return nullptr;
    auto tween = engine::tweens::MaterialColor(mat, endValue, time);
    return Finish(tween, std::move(completeHander), 1, engine::LoopType::Restart, asSequence,
                  delay);
}

GlideTools::TweenPtr GlideTools::Tof(float fFrom, float fTo, float fDuration,
                                     std::function<void(float, int)> onUpdate, Ease easeType) {
    // Float gets nullptr as its last argument because Counting attaches the reporting itself. fTo
    // is passed a second time as the exact value of the final report.
    return Counting("GlideTools.Tof", engine::tweens::Float(fFrom, fTo, fDuration, nullptr), fTo,
                    std::move(onUpdate), easeType);
}

GlideTools::TweenPtr GlideTools::Toi(int iFrom, int iTo, float fDuration,
                                     std::function<void(int, int)> onUpdate, Ease easeType) {
    // T is int here, so onUpdate receives whole numbers, and the same number can come in several
    // steps when the range is small and the duration long.
    return Counting("GlideTools.Toi", engine::tweens::Int(iFrom, iTo, fDuration, nullptr), iTo,
                    std::move(onUpdate), easeType);
}

GlideTools::TweenPtr GlideTools::DOCurve(engine::GameObject& go, Vector3 start, Vector3 control,
                                         Vector3 end, float time, Handler completeHander,
                                         engine::PathType pathType, engine::PathMode pathMode,
                                         int resolution, std::optional<engine::Color>) {
    // The final false selects world space. The colour parameter has no name because nothing reads
    // it.
    return Curve(go, start, control, end, time, std::move(completeHander), pathType, pathMode,
                 resolution, false);
}

GlideTools::TweenPtr GlideTools::DOLocalCurve(engine::GameObject& go, Vector3 start,
                                              Vector3 control, Vector3 end, float time,
                                              Handler completeHander, engine::PathType pathType,
                                              engine::PathMode pathMode, int resolution,
                                              std::optional<engine::Color>) {
    return Curve(go, start, control, end, time, std::move(completeHander), pathType, pathMode,
                 resolution, true);
}

// Has no completion parameter and sets no ease. A caller that needs to know about the end must
// attach to the returned tween.
GlideTools::TweenPtr GlideTools::DOAlpha(engine::CanvasGroup& cg, float endAlpha, float time) {
    auto tween = engine::tweens::Alpha(cg, endAlpha, time);
    if (tween) tween->SetUpdate(true);
    return tween;
}

// The handler belongs to the sequence as a whole and is attached while it is still empty. Tweens
// appended later do not change it.
std::shared_ptr<engine::Sequence> GlideTools::CreateSequence(Handler completeHander) {
    auto sequence = engine::tweens::NewSequence();
    OnEnd(*sequence, std::move(completeHander));
    return sequence;
}

bool GlideTools::SeAppendTw(engine::Sequence& se, const TweenPtr& tw) {
    return se.Append(tw);
}

// The call takes its place after whatever has been appended so far, so the order of SeAppendTw and
// CallFunC decides when it runs. A throwing handler is logged under its own name.
bool GlideTools::CallFunC(engine::Sequence& se, Handler completeHander) {
    return se.AppendCallback(
        [handler = std::move(completeHander)] { CallSafely("GlideTools.CallFunC", handler); });
}

// Only the tween is stopped. The caller's pointer is not reset and still refers to the killed
// tween.
void GlideTools::KillTweener(const TweenPtr& tw) {
    if (tw) tw->Kill(false);
}

std::shared_ptr<engine::AnimationCurve> GlideTools::CreateAnimationCurve(
    int count, const std::vector<float>& times, const std::vector<float>& values,
    const std::optional<std::vector<float>>& inTangents,
    const std::optional<std::vector<float>>& outTangents) {
    // A negative count becomes 0 before the cast, which would otherwise wrap it to a huge size.
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    // The negative count needs its own test: -1 with empty arrays would match n = 0 and pass. A
    // count of 0 with empty arrays is accepted and gives a curve without keys.
    if (count < 0 || times.size() != n || values.size() != n ||
        (inTangents && inTangents->size() != n) || (outTangents && outTangents->size() != n)) {
        _l::e("GlideTools.CreateAnimationCurve 关键帧数量与传入参数数量不匹配，请检查参数");
        return nullptr;
    }
    // Keys keep the order of the arrays: count 2, times {0, 1} and values {0, 5} give the keys (0,
    // 0) and (1, 5). Nothing is sorted here.
    std::vector<engine::Keyframe> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i].time = times[i];
        keys[i].value = values[i];
        // Each tangent array is optional on its own. A missing one leaves the Keyframe's default
        // in place.
        if (inTangents) keys[i].inTangent = (*inTangents)[i];
        if (outTangents) keys[i].outTangent = (*outTangents)[i];
    }
    return std::make_shared<engine::AnimationCurve>(std::move(keys));
}

}  // namespace host
