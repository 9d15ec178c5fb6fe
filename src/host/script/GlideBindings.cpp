// GlideTools and GlideExtend for the scripts: every static operation, with the Lua argument
// order of the host classes (see host/widgets/GlideTools.h and GlideExtend.h).
//
//   GlideTools.DOLocalMove(go, Vector3.new(1, 0, 0), 0.5, function(go, param) end, param,
//   Ease.OutBack) local seq = GlideTools.CreateSequence(function(obj, param) end, param, obj)
//   GlideTools.SeAppendTw(seq, GlideTools.DOScale(go, v, 0.3, nil, nil, Ease.Linear, 1,
//   LoopType.Restart, true, 0)) GlideExtend.DOCatmullRom(go.transform, {p1, p2, p3}, 0.5, 1)
//
// Trailing arguments may be left out (nil): a missing easeType is the default ease, a missing
// loop count 1, loop type Restart, delay 0, rotate mode Fast, path type Linear, path mode
// Full3D, resolution 10. Callbacks are Lua functions called with the arguments the operation
// names (completeHander(go, param) or, for DOColor, completeHander(mat, param), onUpdate(value,
// isFinal), stepHander(object, param)); an error inside one is logged with its traceback and the
// tween goes on. The tweens come back as `Tween` handles (TweenBindings.cpp); refused input (NaN or
// infinite values, missing points) gives nil after the warning or error line.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaValue.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Material.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"
#include "host/script/WidgetCallbacks.h"
#include "host/widgets/GlideExtend.h"
#include "host/widgets/GlideTools.h"

namespace host {
namespace {

using engine::Ease;
using engine::LuaFunction;
using engine::LuaValue;
using engine::Vector3;
using TweenPtr = std::shared_ptr<engine::Tween>;
using OptF = std::optional<float>;
using OptI = std::optional<int>;
using OptB = std::optional<bool>;

// handler(object, param), with the scene object resolved when the call runs (nil once
// destroyed); empty for nil.
GlideTools::Handler ObjectHandler(const LuaFunction& fn, engine::GameObject* object,
                                  const LuaValue& param) {
    // A tween can outlive the object it moves. The Ref is bound instead of the raw pointer, which
    // would dangle once the object is destroyed.
    return binding::BindCallback(fn, engine::Ref<engine::GameObject>(object), param);
}

// Re-defines the named statics of class `cls` as Lua functions of exactly `count` parameters,
// so that a script may leave trailing arguments out (they arrive as nil).
void PadArguments(engine::LuaState& state, const std::string& cls,
                  const std::vector<std::pair<const char*, int>>& ops) {
    // Looks the class up as a Lua global, so `cls` has to be the name it was registered under.
    std::string code = "local cls = " + cls + "\n";
    for (const auto& [name, count] : ops) {
        std::string params;
        // Builds the parameter list, used both to declare and to forward: for a count of 3 it is
        // "a1, a2, a3".
        for (int i = 1; i <= count; ++i)
            params += (i > 1 ? ", a" : "a") + std::to_string(i);
        // For CallFunC with 3 this gives: do local f = cls.CallFunC; rawset(cls, 'CallFunC',
        // function(a1, a2, a3) return f(a1, a2, a3) end) end. The old function is saved in f
        // first; a wrapper that looked the name up when called would call itself forever. rawset
        // stores into the class table without running a metamethod. Names go in unescaped, so they
        // must be plain Lua identifiers.
        code += "do local f = cls." + std::string(name) + "; rawset(cls, '" + name +
                "', function(" + params + ") return f(" + params + ") end) end\n";
    }
    state.DoString(code, "=" + cls);
}

// The script face of a move (DOLocalMove, DOMove): go, endValue, time, completeHander, param,
// easeType.
template <auto Move>
auto MoveOp() {
    return [](GameObjectArg go, Vector3 endValue, float time, LuaFunction done, LuaValue param,
              std::optional<Ease> easeType) -> TweenPtr {
        // The script's callback and param are folded into one handler bound to the moved object. A
        // nil ease becomes Ease::Unset, which leaves the choice of the default ease to the host.
        return Move(*go.object, endValue, time, ObjectHandler(done, go.object, param),
                    easeType.value_or(Ease::Unset));
    };
}

// The script face of a curve (DOCurve, DOLocalCurve): go, start, control, end, time,
// completeHander, param, pathType, pathMode, resolution, gizmoColor.
template <auto Curve>
auto CurveOp() {
    return [](GameObjectArg go, Vector3 start, Vector3 control, Vector3 end, float time,
              LuaFunction done, LuaValue param, std::optional<engine::PathType> pathType,
              std::optional<engine::PathMode> pathMode, OptI resolution,
              std::optional<engine::Color> gizmo) -> TweenPtr {
        // The gizmo colour is passed on as an optional, with no default filled in, so the host can
        // tell a missing colour from a given one.
        return Curve(*go.object, start, control, end, time, ObjectHandler(done, go.object, param),
                     pathType.value_or(engine::PathType::Linear),
                     pathMode.value_or(engine::PathMode::Full3D), resolution.value_or(10), gizmo);
    };
}

// The script face of a Bézier path (GlideExtend's DOBezier3 family): transform, points,
// duration.
template <auto Bezier>
auto BezierOp() {
    return [](TransformArg t, std::vector<Vector3> points, float duration) -> TweenPtr {
        return Bezier(*t.transform, points, duration);
    };
}

// Accepts the canvas group itself or another component whose game object carries one. The result
// is never null, which is why DOAlpha can dereference it directly.
engine::CanvasGroup* CanvasGroupOf(const ComponentArg& arg) {
    auto* group = dynamic_cast<engine::CanvasGroup*>(arg.component);
    // The lookup runs only when the cast failed on a real component. An argument without a
    // component skips it and ends in the error below.
    if (group == nullptr && arg.component != nullptr)
        group = arg.component->gameObject()->GetComponent<engine::CanvasGroup>();
    if (group == nullptr) throw engine::LuaArgError("GlideTools.DOAlpha: not a canvas group");
    return group;
}

}  // namespace

// For each class the statics are registered first and padded afterwards, since PadArguments wraps
// the functions it finds in place.
void BindGlideTools(engine::LuaState& state) {
    // The lambdas below capture this by value because they are called long after this function has
    // returned.
    const auto ease = [](std::optional<Ease> e) { return e.value_or(Ease::Unset); };
    engine::LuaClass g = state.Class("GlideTools");
    g.Static("DOLocalMove", MoveOp<&GlideTools::DOLocalMove>())
        .Static("DOMove", MoveOp<&GlideTools::DOMove>())
        .Static("DOScale",
                [ease](GameObjectArg go, Vector3 endValue, float time, LuaFunction done,
                       LuaValue param, std::optional<Ease> easeType, OptI loop,
                       std::optional<engine::LoopType> loopType, OptB asSequence,
                       OptF delay) -> TweenPtr {
                    // A call such as DOScale(go, v, 0.3) arrives with nil from the fourth argument
                    // on, and runs once with loop type Restart, no delay and asSequence false.
                    return GlideTools::DOScale(*go.object, endValue, time,
                                               ObjectHandler(done, go.object, param),
                                               ease(easeType), loop.value_or(1),
                                               loopType.value_or(engine::LoopType::Restart),
                                               asSequence.value_or(false), delay.value_or(0));
                })
        .Static("DORotation",
                [ease](GameObjectArg go, Vector3 endValue, float time, LuaFunction done,
                       LuaValue param, std::optional<Ease> easeType, OptI loop,
                       std::optional<engine::LoopType> loopType, OptB asSequence, OptF delay,
                       std::optional<engine::RotateMode> rotateMode) -> TweenPtr {
                    // Same defaults as DOScale, with the rotate mode as an eleventh argument at
                    // the end.
                    return GlideTools::DORotation(
                        *go.object, endValue, time, ObjectHandler(done, go.object, param),
                        ease(easeType), loop.value_or(1),
                        loopType.value_or(engine::LoopType::Restart), asSequence.value_or(false),
                        delay.value_or(0), rotateMode.value_or(engine::RotateMode::Fast));
                })
        .Static("DOShakePosition",
                [](GameObjectArg go, float time, LuaFunction done, LuaValue param, OptF strength,
                   OptI vibrato, OptB asSequence, OptF delay) -> TweenPtr {
                    // Left out, strength is 1 and vibrato 10.
                    return GlideTools::DOShakePosition(
                        *go.object, time, ObjectHandler(done, go.object, param),
                        strength.value_or(1), vibrato.value_or(10), asSequence.value_or(false),
                        delay.value_or(0));
                })
        .Static("DOColor",
                [](SharedArg<engine::Material> mat, engine::Color endValue, float time,
                   LuaFunction done, LuaValue param, OptB asSequence, OptF delay) -> TweenPtr {
                    // The material is held through a shared pointer and is not a scene object, so
                    // it is bound as it is, without the Ref that ObjectHandler needs.
                    return GlideTools::DOColor(mat.value, endValue, time,
                                               binding::BindCallback(done, mat.value, param),
                                               asSequence.value_or(false), delay.value_or(0));
                })
        .Static("Tof",
                [ease](float from, float to, float duration, LuaFunction onUpdate,
                       std::optional<Ease> easeType) -> TweenPtr {
                    // isFinal reaches the script as an integer, not a boolean. In Lua 0 counts as
                    // true, so a script has to compare it with a number instead of testing it
                    // directly.
                    return GlideTools::Tof(from, to, duration,
                                           binding::ToCallback<float, int>(onUpdate),
                                           ease(easeType));
                })
        .Static("Toi",
                [ease](int from, int to, float duration, LuaFunction onUpdate,
                       std::optional<Ease> easeType) -> TweenPtr {
                    // As Tof, but the value passed to onUpdate is an integer too.
                    return GlideTools::Toi(from, to, duration,
                                           binding::ToCallback<int, int>(onUpdate), ease(easeType));
                })
        .Static("DOCurve", CurveOp<&GlideTools::DOCurve>())
        .Static("DOLocalCurve", CurveOp<&GlideTools::DOLocalCurve>())
        .Static("DOAlpha",
                [](ComponentArg cg, float endAlpha, float time) -> TweenPtr {
                    return GlideTools::DOAlpha(*CanvasGroupOf(cg), endAlpha, time);
                })
        .Static("CreateSequence",
                [](LuaFunction done, LuaValue param, LuaValue obj) -> TweenPtr {
                    // The script gives param before obj, yet the callback receives obj first, like
                    // the other handlers. Here obj may be any Lua value, so no scene object is
                    // resolved for it.
                    return GlideTools::CreateSequence(binding::BindCallback(done, obj, param));
                })
        .Static("SeAppendTw",
                [](engine::Tween& se, engine::Tween* tw) {
                    // Scripts hold sequences and single tweens alike as Tween handles, so only
                    // this cast tells whether `se` can take another tween. A plain tween raises an
                    // argument error.
                    auto* sequence = dynamic_cast<engine::Sequence*>(&se);
                    if (sequence == nullptr)
                        throw engine::LuaArgError("GlideTools.SeAppendTw: not a sequence");
                    // A nil tween gives false without touching the sequence, so the result of a
                    // refused tween operation can be passed straight in. shared_from_this turns
                    // the raw pointer into shared ownership, which requires that a shared pointer
                    // already owns the tween.
                    return tw != nullptr &&
                           GlideTools::SeAppendTw(*sequence, tw->shared_from_this());
                })
        .Static("CallFunC",
                [](engine::Tween& se, LuaFunction done, LuaValue param) {
                    auto* sequence = dynamic_cast<engine::Sequence*>(&se);
                    if (sequence == nullptr)
                        throw engine::LuaArgError("GlideTools.CallFunC: not a sequence");
                    // The callback gets param alone; unlike the tween handlers it has no object in
                    // front.
                    return GlideTools::CallFunC(*sequence, binding::BindCallback(done, param));
                })
        .Static("KillTweener",
                [](engine::Tween* tw) {
                    // Nil is ignored, so a script may kill a handle it never set. The shared
                    // pointer keeps the tween alive while it is being killed.
                    if (tw != nullptr) GlideTools::KillTweener(tw->shared_from_this());
                })
        .Static("CreateAnimationCurve", [](int count, std::vector<float> times,
                                           std::vector<float> values,
                                           std::optional<std::vector<float>> inTangents,
                                           std::optional<std::vector<float>> outTangents) {
            // Missing tangent lists stay empty optionals, distinct from lists with no elements.
            return GlideTools::CreateAnimationCurve(count, times, values, inTangents, outTangents);
        });
    // Each count is the full parameter list of the lambda above, for instance 10 for DOScale from
    // go to delay. Change it together with the lambda. DOAlpha, SeAppendTw and KillTweener are not
    // wrapped, so they receive just the arguments the script wrote.
    PadArguments(state, "GlideTools",
                 {{"DOLocalMove", 6},
                  {"DOMove", 6},
                  {"DOScale", 10},
                  {"DORotation", 11},
                  {"DOShakePosition", 8},
                  {"DOColor", 7},
                  {"Tof", 5},
                  {"Toi", 5},
                  {"DOCurve", 11},
                  {"DOLocalCurve", 11},
                  {"CreateSequence", 3},
                  {"CallFunC", 3},
                  {"CreateAnimationCurve", 5}});

    using Points = std::vector<Vector3>;
    // These operations take a transform where GlideTools takes a game object.
    engine::LuaClass x = state.Class("GlideExtend");
    x.Static("DOBezier3", BezierOp<&GlideExtend::DOBezier3>())
        .Static("DOLocalBezier3", BezierOp<&GlideExtend::DOLocalBezier3>())
        .Static("DOBezier4", BezierOp<&GlideExtend::DOBezier4>())
        .Static("DOLocalBezier4", BezierOp<&GlideExtend::DOLocalBezier4>())
        .Static("DOArchimedes",
                [](TransformArg t, Vector3 centre, float speed, float duration) -> TweenPtr {
                    return GlideExtend::DOArchimedes(*t.transform, centre, speed, duration);
                })
        .Static("DOCatmullRom",
                [](TransformArg t, Points points, float tension, float duration) -> TweenPtr {
                    // Tension comes before duration: in DOCatmullRom(t, points, 0.5, 1) the
                    // tension is 0.5 and the duration 1.
                    return GlideExtend::DOCatmullRom(*t.transform, points, tension, duration);
                })
        .Static(
            "DOStepPath",
            [](TransformArg t, Points path, float time, LuaFunction step, LuaValue param,
               std::optional<engine::PathType> pathType, std::optional<engine::PathMode> pathMode,
               OptI resolution, std::optional<engine::Color> gizmo) -> TweenPtr {
                // The path moves the transform, but stepHander receives its game object, so the
                // handler is bound to that, again through a Ref.
                return GlideExtend::DOStepPath(
                    *t.transform, path, time, ObjectHandler(step, t.transform->gameObject(), param),
                    pathType.value_or(engine::PathType::Linear),
                    pathMode.value_or(engine::PathMode::Full3D), resolution.value_or(10), gizmo);
            })
        .Static("bezierat3", &GlideExtend::bezierat3)
        .Static("bezierat4", &GlideExtend::bezierat4)
        .Static("archimedes", &GlideExtend::archimedes)
        .Static("cardinalSplineAt", &GlideExtend::cardinalSplineAt)
        .Static("getControlPointAtIndex", [](Points points, int index) {
            // The index is passed on as given, without a shift from Lua's counting from 1.
            return GlideExtend::getControlPointAtIndex(points, index);
        });
    // Only DOStepPath has arguments that may be left out; its nine run from the transform to the
    // gizmo colour.
    PadArguments(state, "GlideExtend", {{"DOStepPath", 9}});
}

}  // namespace host
