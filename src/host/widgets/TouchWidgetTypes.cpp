/*
 * Gives the component registry a name, a type and the fields, if there are any, for the touch
 * widgets and for the small behaviours, in two separate functions. Each function takes the first
 * type it registers as the mark that its whole group is done, so a repeated call returns at once.
 * UIDropDown copies its field list from the toolkit's Dropdown, which must therefore be registered
 * before it; the other fields are bound straight to members.
 */
#include "host/widgets/TouchWidgetTypes.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/SkeletonGraphic.h"
#include "engine/ui/UiComponents.h"
#include "host/widgets/EventRelays.h"
#include "host/widgets/PageView.h"
#include "host/widgets/QRCodeMaker.h"
#include "host/widgets/SmallBehaviours.h"
#include "host/widgets/TouchEventListener.h"
#include "host/widgets/UIDrag.h"
#include "host/widgets/UIDropDown.h"

namespace host {

using engine::ComponentRegistry;

void RegisterTouchWidgets() {
    if (ComponentRegistry::Find("TouchEventListener") != nullptr) return;
    // Without Dropdown the look-up further down would find nothing, and UIDropDown would end up
    // with no fields.
    if (ComponentRegistry::Find("Dropdown") == nullptr) engine::RegisterUiComponents();
    ComponentRegistry::Register<TouchEventListener>("TouchEventListener")
        .Field("swallowTouches", &TouchEventListener::swallowTouches);
    // The rocker's click handler does not read swallowTouches; the flag governs its other five
    // events.
    ComponentRegistry::Register<RockerEventListener>("RockerEventListener")
        .Field("swallowTouches", &RockerEventListener::swallowTouches);
    ComponentRegistry::Register<UIDrag>("UIDrag");
    // The drop-down's own fields, as the toolkit's Dropdown reads them.
    auto dropdown = ComponentRegistry::Register<UIDropDown>("UIDropDown");
    if (const engine::ComponentType* base = ComponentRegistry::Find("Dropdown")) {
        // setter is captured by value, so the new field does not depend on the list it was copied
        // from.
        for (const auto& [field, setter] : base->fields) {
            dropdown.Field(field,
                           [setter](UIDropDown& d, const nlohmann::json& value,
                                    engine::FieldContext& ctx) { return setter(d, value, ctx); });
        }
    }
    ComponentRegistry::Register<PageView>("PageView")
        .Field("rect", &PageView::rect)
        .Field("content", &PageView::content)
        .Field("smooting", &PageView::smooting)
        .Field("sensitivity", &PageView::sensitivity)
        .Field("openLoop", &PageView::openLoop)
        .Field("initOnStart", &PageView::initOnStart);
}

void RegisterBehaviourWidgets() {
    if (ComponentRegistry::Find("Rotate") != nullptr) return;
    ComponentRegistry::Register<Rotate>("Rotate").Field("angle", &Rotate::angle);
    ComponentRegistry::Register<ShieldRotate>("ShieldRotate");
    ComponentRegistry::Register<UISimpleRotate>("UISimpleRotate")
        .Field("RotateSpeed", &UISimpleRotate::RotateSpeed);
    // lookCamera is declared in CameraFacing, which is not registered here itself, so both derived
    // classes list the field.
    ComponentRegistry::Register<BloodLookAt>("BloodLookAt")
        .Field("lookCamera", &BloodLookAt::lookCamera);
    ComponentRegistry::Register<UiLookAt>("UiLookAt").Field("lookCamera", &UiLookAt::lookCamera);
    // Loading offset does not start the following: Update waits for Init, which sets the player
    // and computes offset anew from the two positions.
    ComponentRegistry::Register<CameraFollow>("CameraFollow")
        .Field("offset", &CameraFollow::offset);
    // activeTime is left out, as Start sets it to 0 in any case.
    ComponentRegistry::Register<AutoDestroy>("AutoDestroy")
        .Field("lifeTime", &AutoDestroy::lifeTime);
    ComponentRegistry::Register<AnimEventListener>("AnimEventListener");
    ComponentRegistry::Register<ParticleEventListener>("ParticleEventListener")
        .Field("particleEventString", &ParticleEventListener::particleEventString)
        .Field("particles", &ParticleEventListener::particles);
    ComponentRegistry::Register<RigEventListener>("RigEventListener")
        .Field("skeletonGraphic", &RigEventListener::skeletonGraphic);
    ComponentRegistry::Register<FontGeter>("FontGeter")
        .Field("fontTagList", &FontGeter::fontTagList)
        .Field("fonts", &FontGeter::fonts);
    ComponentRegistry::Register<ExtendScrollBar>("ExtendScrollBar")
        .Field("scrollbar", &ExtendScrollBar::scrollbar)
        .Field("fillImg", &ExtendScrollBar::fillImg);
    // No fields are needed: Awake clears and refills all three lists from the object's own
    // renderers and those below it.
    ComponentRegistry::Register<ReApplyShaders>("ReApplyShaders");
    ComponentRegistry::Register<QRCodeMaker>("QRCodeMaker")
        .Field("Raw_QRCode", &QRCodeMaker::Raw_QRCode)
        .Field("Raw_Bg", &QRCodeMaker::Raw_Bg)
        .Field("Raw_Result", &QRCodeMaker::Raw_Result);
}

}  // namespace host
