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

#include <lua5.3/lua.hpp>

#include <cmath>
#include <memory>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/widgets/CircleUIImage.h"
#include "host/widgets/GaussianBlur.h"
#include "host/widgets/TextImageWidgets.h"
#include "host/widgets/UIGroupDark.h"
#include "host/widgets/UIGroupGrey.h"
#include "host/widgets/UVAnimation.h"

namespace host {

// A sprite handle (LuaCall.LoadSprite's result) or nil, as the shared sprite it holds.
struct SpriteArg {
    std::shared_ptr<const engine::Sprite> sprite;
};

}  // namespace host

namespace engine {

template <>
struct LuaStack<host::SpriteArg> {
    static constexpr bool kIsValue = true;
    static const LuaSharedObject<Sprite>* Held(lua_State* L, int i) {
        auto* box = detail::ToBox(L, i);
        if (box == nullptr || box->typeKey != LuaTypeKey<Sprite>()) return nullptr;
        return dynamic_cast<const LuaSharedObject<Sprite>*>(box->ref);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Held(L, i) != nullptr; }
    static host::SpriteArg Get(lua_State* L, int i) {
        if (lua_isnoneornil(L, i)) return {};
        const auto* held = Held(L, i);
        if (held == nullptr) detail::ThrowArgError(L, i, "Sprite");
        return {held->Shared()};
    }
    static void Push(lua_State* L, const host::SpriteArg& v) {
        LuaStack<std::shared_ptr<Sprite>>::Push(L, std::const_pointer_cast<Sprite>(v.sprite));
    }
};

}  // namespace engine

namespace host {
namespace {

template <typename T>
void AddGroupMethods(engine::LuaClass& c, void (T::*init)(), void (T::*apply)(),
                     const char* initName, const char* applyName) {
    c.Method<T>(initName, [init](T& self) { (self.*init)(); });
    c.Method<T>(applyName, [apply](T& self) { (self.*apply)(); });
    c.Method<T>("SetGroupNormal", [](T& self) { self.SetGroupNormal(); });
    c.Property<T>("isInited", [](T& self) { return self.isInited; });
}

template <typename T>
void AddBaseImageFace(engine::LuaClass& c) {
    c.Property<T>(
        "sprite", [](T& self) { return SpriteArg{self.sprite()}; },
        [](T& self, SpriteArg s) { self.SetSprite(std::move(s.sprite)); });
    c.Property<T>(
        "overrideSprite", [](T& self) { return SpriteArg{self.overrideSprite()}; },
        [](T& self, SpriteArg s) { self.SetOverrideSprite(std::move(s.sprite)); });
    c.Property<T>(
        "color", [](T& self) { return self.color(); },
        [](T& self, engine::Color color) { self.SetColor(color); });
    c.Property<T>("pixelsPerUnit", [](T& self) { return self.pixelsPerUnit(); });
    c.Property<T>("preferredWidth", [](T& self) { return self.preferredWidth(); });
    c.Property<T>("preferredHeight", [](T& self) { return self.preferredHeight(); });
}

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
    BindComponentClass<G>(state, "GaussianBlur")
        .Property<G>(
            "BlurSize", [](G& self) { return self.BlurSize; },
            [](G& self, float v) { self.BlurSize = Finite(v, "GaussianBlur.BlurSize"); })
        .Property<G>("rate", [](G& self) { return self.rate; })
        .Method<G>("AnimSetBlurSize", [](G& self, float from, float target, float time) {
            self.AnimSetBlurSize(Finite(from, "GaussianBlur.AnimSetBlurSize"),
                                 Finite(target, "GaussianBlur.AnimSetBlurSize"),
                                 Finite(time, "GaussianBlur.AnimSetBlurSize"));
        });

    using V = UVAnimation;
    BindComponentClass<V>(state, "UVAnimation")
        .Field<V>("pauseTimer", &V::pauseTimer)
        .Field<V>("uvDefaultTiling", &V::uvDefaultTiling)
        .Field<V>("uvDefaultOffset", &V::uvDefaultOffset)
        .Field<V>("uvOffsetSpeed", &V::uvOffsetSpeed)
        .Field<V>("matDefaultColor", &V::matDefaultColor)
        .Property<V>("offset", [](V& self) { return self.m_offset; });
}

}  // namespace host
