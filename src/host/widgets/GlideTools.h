#pragma once
// GlideTools: the common tweens of the scripts, taking plain values and a completion callable.
//
// Each operation starts its tween (it runs from the next frame) and returns it, or nullptr when
// it refused its input: non-finite end values, durations, points or strengths give a warning
// and no tween. `completeHander` (empty: none) is called once when the tween ends normally;
// a tween killed without completing, or whose object was destroyed, never calls it.
//
// Time: DOLocalMove, DOMove, DOCurve and DOLocalCurve follow the game's time scale; every other
// tween runs on real time. With `asSequence` the tween gets no completion call (it is meant to
// be appended to a sequence, whose own callback is used).
//
// Tof and Toi call `onUpdate(value, 0)` at every step while running and `onUpdate(to, 1)` once
// at the end, with the value exactly `to`.
//
// NOT thread safe: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/tween/AnimationCurve.h"
#include "engine/tween/Tween.h"

namespace engine {
class GameObject;
class Material;
class CanvasGroup;
}  // namespace engine

namespace host {

class GlideTools {
public:
    using Handler = std::function<void()>;
    using TweenPtr = std::shared_ptr<engine::Tween>;

    static TweenPtr DOLocalMove(engine::GameObject& go, engine::Vector3 endValue, float time,
                                Handler completeHander, engine::Ease easeType);
    static TweenPtr DOMove(engine::GameObject& go, engine::Vector3 endValue, float time,
                           Handler completeHander, engine::Ease easeType);
    static TweenPtr DOScale(engine::GameObject& go, engine::Vector3 endValue, float time,
                            Handler completeHander, engine::Ease easeType, int loop,
                            engine::LoopType loopType, bool asSequence, float delay);
    static TweenPtr DORotation(engine::GameObject& go, engine::Vector3 endValue, float time,
                               Handler completeHander, engine::Ease easeType, int loop,
                               engine::LoopType loopType, bool asSequence, float delay,
                               engine::RotateMode rotateMode);
    // Randomness 90, no snapping, fading out.
    static TweenPtr DOShakePosition(engine::GameObject& go, float time, Handler completeHander,
                                    float strength, int vibrato, bool asSequence, float delay);
    static TweenPtr DOColor(const std::shared_ptr<engine::Material>& mat, engine::Color endValue,
                            float time, Handler completeHander, bool asSequence, float delay);
    static TweenPtr Tof(float fFrom, float fTo, float fDuration,
                        std::function<void(float value, int isFinal)> onUpdate,
                        engine::Ease easeType);
    static TweenPtr Toi(int iFrom, int iTo, float fDuration,
                        std::function<void(int value, int isFinal)> onUpdate,
                        engine::Ease easeType);
    // A path from where the object is through `start`, `control` and `end` (the tween library's
    // path, which begins at the object's position). `gizmoColor` is for editors and unused.
    static TweenPtr DOCurve(engine::GameObject& go, engine::Vector3 start, engine::Vector3 control,
                            engine::Vector3 end, float time, Handler completeHander,
                            engine::PathType pathType, engine::PathMode pathMode, int resolution,
                            std::optional<engine::Color> gizmoColor = std::nullopt);
    static TweenPtr DOLocalCurve(engine::GameObject& go, engine::Vector3 start,
                                 engine::Vector3 control, engine::Vector3 end, float time,
                                 Handler completeHander, engine::PathType pathType,
                                 engine::PathMode pathMode, int resolution,
                                 std::optional<engine::Color> gizmoColor = std::nullopt);
    static TweenPtr DOAlpha(engine::CanvasGroup& cg, float endAlpha, float time);

    // A new, empty sequence; `completeHander` runs when it ends.
    static std::shared_ptr<engine::Sequence> CreateSequence(Handler completeHander);
    static bool SeAppendTw(engine::Sequence& se, const TweenPtr& tw);
    static bool CallFunC(engine::Sequence& se, Handler completeHander);
    // Kills without completing; null is ignored.
    static void KillTweener(const TweenPtr& tw);

    // `count` keys from `times` and `values`, with the tangents that are given. nullptr and the
    // error "GlideTools.CreateAnimationCurve 关键帧数量与传入参数数量不匹配，请检查参数" when an
    // array has another length than `count`.
    static std::shared_ptr<engine::AnimationCurve> CreateAnimationCurve(
        int count, const std::vector<float>& times, const std::vector<float>& values,
        const std::optional<std::vector<float>>& inTangents = std::nullopt,
        const std::optional<std::vector<float>>& outTangents = std::nullopt);
};

}  // namespace host
