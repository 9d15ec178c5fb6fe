// The small behaviours and event relays for the scripts.
//
//   Rotate.angle, UISimpleRotate.RotateSpeed, AutoDestroy.lifeTime / activeTime
//   BloodLookAt.lookCamera, UiLookAt.lookCamera (a Camera component, or nil)
//   CameraFollow:Init(playerTransform), .offset, ._init
//   AnimEventListener.animEventFun = function(name) end, :onAnimEvent(name)
//   ParticleEventListener.particleEventString = {"hit", ...}, :onParticleEvent(name)
//   RigEventListener.animEventFun = function(name) end
//   FontGeter:getFont(tag) -> a Font (name, isEmpty); never nil
//   ParticleEventListener.particles = {system, ...} (ParticleSystem components)
//   ExtendScrollBar.scrollbar / .fillImg (a Scrollbar, an Image), ReApplyShaders.renderers /
//   .shaders (read only), ShieldRotate: the common component face
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaBorder.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshRenderer.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollRect.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/WidgetCallbacks.h"
#include "host/widgets/EventRelays.h"
#include "host/widgets/SmallBehaviours.h"
#include "host/widgets/TouchWidgetTypes.h"

namespace host {
namespace {

using binding::FromCallback;
using binding::ToCallback;
using engine::LuaFunction;

// lookCamera of the two facing behaviours: a Camera component or nil.
template <typename T>
void AddLookCamera(engine::LuaClass& c, const char* what) {
    // The optional lets a script assign nil, which reaches SetLookCamera as a null pointer. A
    // false result means the component was refused and becomes a Lua argument error that names the
    // class. The setter keeps the bare pointer what, so callers must pass text that outlives the
    // binding, such as a string literal.
    c.Property<T>(
        "lookCamera", [](T& self) { return ComponentArg{self.lookCameraComponent()}; },
        [what](T& self, std::optional<ComponentArg> camera) {
            if (!self.SetLookCamera(camera ? camera->component : nullptr))
                throw engine::LuaArgError(std::string(what) + ".lookCamera: a Camera is needed");
        });
}

template <typename T>
void AddAnimEventFun(engine::LuaClass& c) {
    // Shared by the listener types that have an animEventFun member. Writing wraps the Lua
    // function in a host callback taking one string, the event name, and reading converts the
    // stored callback back for the script.
    c.Property<T>(
        "animEventFun", [](T& self) { return FromCallback(self.animEventFun); },
        [](T& self, LuaFunction fn) { self.animEventFun = ToCallback<const std::string&>(fn); });
}

}  // namespace

// Registers the component types first and then builds one Lua class for each. BindComponentClass
// supplies the common component face and returns the class, so the type's own members are chained
// onto it.
void BindBehaviourWidgets(engine::LuaState& state) {
    RegisterBehaviourWidgets();
    BindComponentClass<Rotate>(state, "Rotate").Field<Rotate>("angle", &Rotate::angle);
    BindComponentClass<ShieldRotate>(state, "ShieldRotate");
    BindComponentClass<UISimpleRotate>(state, "UISimpleRotate")
        .Field<UISimpleRotate>("RotateSpeed", &UISimpleRotate::RotateSpeed);
    // Kept in a named variable because AddLookCamera takes the class by non-const reference, to
    // which a temporary cannot bind. The same holds for the other named classes below.
    engine::LuaClass blood = BindComponentClass<BloodLookAt>(state, "BloodLookAt");
    AddLookCamera<BloodLookAt>(blood, "BloodLookAt");
    engine::LuaClass look = BindComponentClass<UiLookAt>(state, "UiLookAt");
    AddLookCamera<UiLookAt>(look, "UiLookAt");
    // Init unwraps the transform from the script's argument before passing it on. The _init flag
    // has a getter and no setter, so scripts can read whether it is set but cannot change it here.
    BindComponentClass<CameraFollow>(state, "CameraFollow")
        .Method<CameraFollow>(
            "Init", [](CameraFollow& self, TransformArg player) { self.Init(player.transform); })
        .Field<CameraFollow>("offset", &CameraFollow::offset)
        .Property<CameraFollow>("_init", [](CameraFollow& self) { return self._init; });
    BindComponentClass<AutoDestroy>(state, "AutoDestroy")
        .Field<AutoDestroy>("lifeTime", &AutoDestroy::lifeTime)
        .Field<AutoDestroy>("activeTime", &AutoDestroy::activeTime);
    engine::LuaClass anim = BindComponentClass<AnimEventListener>(state, "AnimEventListener");
    AddAnimEventFun<AnimEventListener>(anim);
    anim.Method<AnimEventListener>("onAnimEvent", &AnimEventListener::onAnimEvent);
    using PE = ParticleEventListener;
    BindComponentClass<PE>(state, "ParticleEventListener")
        .Field<PE>("particleEventString", &PE::particleEventString)
        .Method<PE>("onParticleEvent", &PE::onParticleEvent)
        .Property<PE>(
            "particles",
            [](PE& self) {
                // The script gets a new list at each read. Adding to or removing from that list
                // leaves the listener unchanged until the script assigns the whole list back.
                std::vector<ComponentArg> out;
                for (const auto& particle : self.particles)
                    out.push_back({particle.get()});
                return out;
            },
            [](PE& self, std::vector<ComponentArg> particles) {
                // The new list is completed before it replaces the old one. For {system, image}
                // the second entry fails the cast and throws, and the listener keeps its previous
                // particles. A null component fails in the same way, as dynamic_cast of null
                // yields null.
                std::vector<engine::Ref<engine::ParticleSystem>> typed;
                for (const ComponentArg& particle : particles) {
                    auto* system = dynamic_cast<engine::ParticleSystem*>(particle.component);
                    if (system == nullptr)
                        throw engine::LuaArgError(
                            "ParticleEventListener.particles: a ParticleSystem is needed");
                    typed.emplace_back(system);
                }
                self.particles = std::move(typed);
            });
    // Takes the same callback property as AnimEventListener, but without a method through which
    // scripts could raise the event themselves.
    engine::LuaClass rig = BindComponentClass<RigEventListener>(state, "RigEventListener");
    AddAnimEventFun<RigEventListener>(rig);
    BindComponentClass<FontGeter>(state, "FontGeter")
        .Field<FontGeter>("fontTagList", &FontGeter::fontTagList)
        .Method<FontGeter>("getFont", [](FontGeter& self, std::string tag) {
            // The cast drops const because the Font class below is bound to the non-const type.
            // That class offers getters alone, so scripts cannot alter the shared font through it.
            return std::const_pointer_cast<engine::FontAsset>(self.getFont(tag));
        });
    // A plain class and not a component class, since a font is a shared asset. isEmpty tells
    // whether the asset holds no bytes at all.
    state.Class("Font")
        .Property<engine::FontAsset>("name", [](engine::FontAsset& self) { return self.name(); })
        .Property<engine::FontAsset>("isEmpty",
                                     [](engine::FontAsset& self) { return self.bytes.empty(); });
    engine::LuaClass bar = BindComponentClass<ExtendScrollBar>(state, "ExtendScrollBar");
    AddComponentRef(bar, "scrollbar", &ExtendScrollBar::scrollbar, "ExtendScrollBar.scrollbar");
    AddComponentRef(bar, "fillImg", &ExtendScrollBar::fillImg, "ExtendScrollBar.fillImg");
    BindComponentClass<ReApplyShaders>(state, "ReApplyShaders")
        .Property<ReApplyShaders>("renderers",
                                  [](ReApplyShaders& self) {
                                      // Built anew at each read, like the particles list above,
                                      // but with no setter to take a changed list back.
                                      std::vector<ComponentArg> out;
                                      for (const auto& r : self.renderers)
                                          out.push_back({r.get()});
                                      return out;
                                  })
        .Property<ReApplyShaders>("shaders", [](ReApplyShaders& self) { return self.shaders; });
}

}  // namespace host
