// The image and colour effects for the scripts: UIGroupDark, UIGroupGrey, BaseUIImage,
// CircleUIImage, GaussianBlur and UVAnimation.
//
//   local dark = go:GetComponent("UIGroupDark"); dark:SetGroupDark(); dark:SetGroupNormal()
//   local ring = go:GetComponent("CircleUIImage")
//   ring.fill = false; ring.thickness = 12; ring.fillPercent = 0.75
//   ring.sprite = LuaCall.LoadSprite("ui/ring.png")     -- nil clears it
//   ring:IsRaycastLocationValid(Vector2.new(x, y))      -- with the canvas's camera
//   cam:GetComponent("GaussianBlur"):AnimSetBlurSize(0, 2, 0.5)
//   go:GetComponent("UVAnimation").uvOffsetSpeed = Vector2.new(0.5, 0)

#include <cmath>
#include <memory>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaState.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/widgets/CircleUIImage.h"
#include "host/widgets/GaussianBlur.h"
#include "host/widgets/TextImageWidgets.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UIGroupGrey.h"
#include "host/widgets/UVAnimation.h"

namespace host {
namespace {

// Exposes a set of UI and camera effect components to Lua by giving each widget class a script
// class of accessors and methods. BindImageEffects is the entry point: it registers the widgets,
// then binds one class after another. Two templates add the members that several widgets share,
// taking the C++ type as a parameter, while Finite screens float arguments before they reach a
// widget. The bindings keep no state of their own; a script call lands directly on the component
// passed as self.
template <typename T>
void AddGroupMethods(engine::LuaClass& c, void (T::*init)(), void (T::*apply)(),
                     const char* initName, const char* applyName) {
    // The member pointer is captured by value, so the binding can still call it after this helper
    // has returned. The pointer and the script name are both parameters because the two group
    // classes name these operations differently.
    c.Method<T>(initName, [init](T& self) { (self.*init)(); });
    c.Method<T>(applyName, [apply](T& self) { (self.*apply)(); });
    c.Method<T>("SetGroupNormal", [](T& self) { self.SetGroupNormal(); });
    // Getter only, so scripts can test the flag but not set it.
    c.Property<T>("isInited", [](T& self) { return self.isInited; });
}

// Instantiated once per image class, so the accessors take that exact type as self. A property
// added here appears on both BaseUIImage and CircleUIImage.
template <typename T>
void AddBaseImageFace(engine::LuaClass& c) {
    // The getter wraps the widget's sprite in a shared handle for Lua; the setter moves the
    // handle's value into the widget.
    c.Property<T>(
        "sprite", [](T& self) { return SharedArg<engine::Sprite>{binding::Handle(self.sprite())}; },
        [](T& self, SharedArg<engine::Sprite> s) { self.SetSprite(std::move(s.value)); });
    c.Property<T>(
        "overrideSprite",
        [](T& self) { return SharedArg<engine::Sprite>{binding::Handle(self.overrideSprite())}; },
        [](T& self, SharedArg<engine::Sprite> s) { self.SetOverrideSprite(std::move(s.value)); });
    c.Property<T>(
        "color", [](T& self) { return self.color(); },
        [](T& self, engine::Color color) { self.SetColor(color); });
    c.Property<T>("pixelsPerUnit", [](T& self) { return self.pixelsPerUnit(); });
    c.Property<T>("preferredWidth", [](T& self) { return self.preferredWidth(); });
    c.Property<T>("preferredHeight", [](T& self) { return self.preferredHeight(); });
}

// Returns the value unchanged so it can wrap an argument inline. NaN and both infinities throw,
// with the label in front: 0/0 assigned to thickness gives "CircleUIImage.thickness: expected a
// finite number". There is no range check, so -5 passes through to the widget.
float Finite(float v, const char* what) {
    if (!std::isfinite(v))
        throw engine::LuaArgError(std::string(what) + ": expected a finite number");
    return v;
}

}  // namespace

void BindImageEffects(engine::LuaState& state) {
    RegisterTextAndImageWidgets();
    engine::LuaClass dark = BindComponentClass<UIGroupDark>(state, "UIGroupDark");
    AddGroupMethods<UIGroupDark>(dark, &UIGroupDark::InitGroupDark, &UIGroupDark::SetGroupDark,
                                 "InitGroupDark", "SetGroupDark");
    engine::LuaClass grey = BindComponentClass<UIGroupGrey>(state, "UIGroupGrey");
    AddGroupMethods<UIGroupGrey>(grey, &UIGroupGrey::InitGroupGrey, &UIGroupGrey::SetGroupGrey,
                                 "InitGroupGrey", "SetGroupGrey");

    engine::LuaClass base = BindComponentClass<BaseUIImage>(state, "BaseUIImage");
    AddBaseImageFace<BaseUIImage>(base);
    using C = CircleUIImage;
    engine::LuaClass circle = BindComponentClass<C>(state, "CircleUIImage");
    AddBaseImageFace<C>(circle);
    // Reads take the field directly while writes go through the widget's setter. Finite runs
    // before the setter, so a rejected value leaves the widget as it was. An int cannot hold NaN,
    // so "segements" needs no such check; scripts must use that exact spelling.
    circle
        .Property<C>(
            "fillPercent", [](C& self) { return self.fillPercent; },
            [](C& self, float v) { self.SetFillPercent(Finite(v, "CircleUIImage.fillPercent")); })
        .Property<C>(
            "fill", [](C& self) { return self.fill; }, [](C& self, bool v) { self.SetFill(v); })
        .Property<C>(
            "thickness", [](C& self) { return self.thickness; },
            [](C& self, float v) { self.SetThickness(Finite(v, "CircleUIImage.thickness")); })
        .Property<C>(
            "segements", [](C& self) { return self.segements; },
            [](C& self, int v) { self.SetSegements(v); })
        .Method<C>("IsRaycastLocationValid",
                   [](C& self, engine::Vector2 p) { return self.IsRaycastLocationValid(p); });

    using G = GaussianBlur;
    // BlurSize is stored straight into the field, with no setter in between, and rate is read-only
    // for scripts.
    BindComponentClass<G>(state, "GaussianBlur")
        .Property<G>(
            "BlurSize", [](G& self) { return self.BlurSize; },
            [](G& self, float v) { self.BlurSize = Finite(v, "GaussianBlur.BlurSize"); })
        .Property<G>("rate", [](G& self) { return self.rate; })
        .Method<G>("AnimSetBlurSize", [](G& self, float from, float target, float time) {
            // All three arguments are checked before the call is made, so one bad value means no
            // animation starts. They share a label, so the error does not tell which one failed.
            self.AnimSetBlurSize(Finite(from, "GaussianBlur.AnimSetBlurSize"),
                                 Finite(target, "GaussianBlur.AnimSetBlurSize"),
                                 Finite(time, "GaussianBlur.AnimSetBlurSize"));
        });

    using V = UVAnimation;
    // The fields are bound by member pointer and are read and written in place; offset has only a
    // getter, over m_offset.
    BindComponentClass<V>(state, "UVAnimation")
        .Field<V>("pauseTimer", &V::pauseTimer)
        .Field<V>("uvDefaultTiling", &V::uvDefaultTiling)
        .Field<V>("uvDefaultOffset", &V::uvDefaultOffset)
        .Field<V>("uvOffsetSpeed", &V::uvOffsetSpeed)
        .Field<V>("matDefaultColor", &V::matDefaultColor)
        .Property<V>("offset", [](V& self) { return self.m_offset; });
}

}  // namespace host
