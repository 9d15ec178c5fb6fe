// JumpingNumber for the scripts. A handle comes from the object that carries the component:
//
//   local n = JumpingNumber.Get(go)         -- nil when the object has none
//   local n = go:GetComponent("JumpingNumber")   -- the same, with the common component face
//   n:Change(0, 100)   n:SetNumber(42, false)   n.number = 250
//   n.duration = 1.0   n.OnComplete = function() end
//
// Cells: n._numbers and n._unactiveNumbers read and take arrays of text components (set them
// before the component's first frame, when it checks them).
// Operations: Change(from, to), SetNumber(v, isTween), Glide(text, endValue, delay) (a
// text component of the row; returns the tween). Properties: number (read: the target; set:
// roll from the number shown), duration, different, OnComplete (a Lua function or nil; an
// error inside it is logged with its traceback), and the fields _rollingDuration, _delay,
// _speed, _curNumber, _fromNumber, _toNumber, _isJumping, _numberSize.
#include <memory>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"
#include "host/script/WidgetCallbacks.h"
#include "host/widgets/GameObjectShake.h"
#include "host/widgets/GravityAnimation.h"
#include "host/widgets/JumpingNumber.h"
#include "host/widgets/MotionWidgets.h"

namespace engine {

template <>
struct LuaStack<engine::Ref<host::JumpingNumber>> {
    static constexpr bool kIsValue = false;
    static void Push(lua_State* L, const engine::Ref<host::JumpingNumber>& v) {
        host::PushSceneObject(L, v.get());
    }
};

}  // namespace engine

namespace host {
namespace {

using TextRefs = std::vector<engine::Ref<engine::Text>>;

std::vector<ComponentArg> Cells(const TextRefs& texts) {
    std::vector<ComponentArg> out;
    for (const auto& t : texts)
        out.push_back({t.get()});
    return out;
}

TextRefs Texts(const std::vector<ComponentArg>& cells) {
    TextRefs out;
    for (const ComponentArg& c : cells) {
        auto* text = dynamic_cast<engine::Text*>(c.component);
        if (text == nullptr) throw engine::LuaArgError("JumpingNumber: a cell is not a text");
        out.emplace_back(text);
    }
    return out;
}

}  // namespace

void BindJumpingNumber(engine::LuaState& state) {
    RegisterMotionWidgets();
    using J = JumpingNumber;
    engine::LuaClass c = BindComponentClass<J>(state, "JumpingNumber");
    c.Static("Get", [](GameObjectArg go) { return engine::Ref<J>(go.object->GetComponent<J>()); })
        .Method<J>("Change", [](J& self, int from, int to) { self.Change(from, to); })
        .Method<J>("SetNumber", [](J& self, int v, bool isTween) { self.SetNumber(v, isTween); })
        .Method<J>("Glide",
                   [](J& self, ComponentArg text, float endValue, float delay) {
                       auto* t = dynamic_cast<engine::Text*>(text.component);
                       if (t == nullptr)
                           throw engine::LuaArgError("JumpingNumber:Glide: not a text");
                       return self.Glide(*t, endValue, delay);
                   })
        .Property<J>(
            "number", [](J& self) { return self.number(); },
            [](J& self, int v) { self.SetNumber(v); })
        .Property<J>(
            "duration", [](J& self) { return self.duration(); },
            [](J& self, float v) { self.SetDuration(v); })
        .Property<J>("different", [](J& self) { return self.different(); })
        .Property<J>(
            "OnComplete", [](J& self) { return binding::FromCallback(self.OnComplete); },
            [](J& self, engine::LuaFunction fn) { self.OnComplete = binding::ToCallback<>(fn); })
        .Property<J>(
            "_numbers", [](J& self) { return Cells(self._numbers); },
            [](J& self, std::vector<ComponentArg> cells) { self._numbers = Texts(cells); })
        .Property<J>(
            "_unactiveNumbers", [](J& self) { return Cells(self._unactiveNumbers); },
            [](J& self, std::vector<ComponentArg> cells) { self._unactiveNumbers = Texts(cells); })
        .Field<J>("_rollingDuration", &J::_rollingDuration)
        .Field<J>("_delay", &J::_delay)
        .Property<J>("_speed", [](J& self) { return self._speed; })
        .Property<J>("_curNumber", [](J& self) { return self._curNumber; })
        .Property<J>("_fromNumber", [](J& self) { return self._fromNumber; })
        .Property<J>("_toNumber", [](J& self) { return self._toNumber; })
        .Property<J>("_isJumping", [](J& self) { return self._isJumping; })
        .Property<J>("_numberSize", [](J& self) { return self._numberSize; });
}

// GameObjectShake and GravityAnimation, the other two motion widgets:
//
//   local s = go:GetComponent("GameObjectShake")
//   s.shakeRate = Vector3.new(0.2, 0.2, 0); s.shakeTime = 1; s:Shake()
//   local g = go:GetComponent("GravityAnimation"); g.maxX = 40; g.minX = -40; g.speed = 0.5
void BindMotionComponents(engine::LuaState& state) {
    RegisterMotionWidgets();
    using S = GameObjectShake;
    BindComponentClass<S>(state, "GameObjectShake")
        .Method<S>("Shake", [](S& self) { return self.Shake(); })
        .Field<S>("shakeRate", &S::shakeRate)
        .Field<S>("shakeTime", &S::shakeTime)
        .Field<S>("shakeDertaTime", &S::shakeDertaTime)
        .Field<S>("shakeChildPath", &S::shakeChildPath);
    using G = GravityAnimation;
    engine::LuaClass g = BindComponentClass<G>(state, "GravityAnimation");
    AddComponentRef(g, "target", &G::target, "GravityAnimation.target");
    g.Field<G>("isReverseX", &G::isReverseX)
        .Field<G>("isReverseY", &G::isReverseY)
        .Field<G>("maxX", &G::maxX)
        .Field<G>("minX", &G::minX)
        .Field<G>("maxY", &G::maxY)
        .Field<G>("minY", &G::minY)
        .Field<G>("change", &G::change)
        .Field<G>("speed", &G::speed)
        .Field<G>("lastAttitude", &G::lastAttitude)
        .Field<G>("meanX", &G::meanX)
        .Field<G>("meanY", &G::meanY);
}

}  // namespace host
