// The scripts' cameras and what draws outside the interface: Camera (with Camera.main and the
// projections), Shader, Material, MeshFilter, MeshRenderer, Canvas (render mode and camera),
// RenderMode and QualitySettings (the quality level and anti-aliasing).
//
//   local cam = Camera.main
//   local p = cam:WorldToScreenPoint(Vector3.new(0, 0, 10))
//   renderer.sharedMaterial.shader = Shader.Find("Frame/UI/Grey")
//
// Materials and meshes are shared: a handle keeps its material or mesh alive, and two handles
// of one material change the same material.
#include <memory>
#include <string>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/platform/Screen.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Material.h"
#include "engine/ui/MeshRenderer.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"

namespace host {
namespace {

using engine::Camera;
using engine::Material;
using engine::Shader;

// Builds the Camera class on the common component face. Each setting pairs a getter with a setter
// function of the camera, so a script's assignment runs the engine's own code and does not write a
// member directly. Values that have a getter alone are read only for scripts.
void BindCamera(engine::LuaState& state) {
    engine::LuaClass c = BindComponentClass<Camera>(state, "Camera");
    // Evaluated at each read, so a script that reads Camera.main again sees a change of the main
    // camera, whereas a value it has stored stays as it was.
    c.StaticProperty("main", [] { return ComponentArg{Camera::main()}; });
    // Copies the engine's current cameras into a new list; a script that changes this list does
    // not change which cameras exist.
    c.StaticProperty("allCameras", [] {
        std::vector<ComponentArg> out;
        for (Camera* camera : Camera::allCameras())
            out.push_back({camera});
        return out;
    });
    c.Property<Camera>(
        "orthographic", [](Camera& self) { return self.orthographic(); },
        [](Camera& self, bool on) { self.SetOrthographic(on); });
    c.Property<Camera>(
        "orthographicSize", [](Camera& self) { return self.orthographicSize(); },
        [](Camera& self, float v) { self.SetOrthographicSize(v); });
    c.Property<Camera>(
        "fieldOfView", [](Camera& self) { return self.fieldOfView(); },
        [](Camera& self, float v) { self.SetFieldOfView(v); });
    c.Property<Camera>(
        "nearClipPlane", [](Camera& self) { return self.nearClipPlane(); },
        [](Camera& self, float v) { self.SetNearClipPlane(v); });
    c.Property<Camera>(
        "farClipPlane", [](Camera& self) { return self.farClipPlane(); },
        [](Camera& self, float v) { self.SetFarClipPlane(v); });
    c.Property<Camera>(
        "depth", [](Camera& self) { return self.depth(); },
        [](Camera& self, float v) { self.SetDepth(v); });
    // The rectangle travels as a whole value in both directions. To change one side, a script has
    // to assign a complete rectangle, because editing the copy it has read does not reach SetRect.
    c.Property<Camera>(
        "rect", [](Camera& self) { return self.rect(); },
        [](Camera& self, engine::Rect v) { self.SetRect(v); });
    c.Property<Camera>(
        "backgroundColor", [](Camera& self) { return self.backgroundColor(); },
        [](Camera& self, engine::Color v) { self.SetBackgroundColor(v); });
    // These four are results the camera reports, so they have no setter.
    c.Property<Camera>("pixelWidth", [](Camera& self) { return self.pixelWidth(); });
    c.Property<Camera>("pixelHeight", [](Camera& self) { return self.pixelHeight(); });
    c.Property<Camera>("pixelRect", [](Camera& self) { return self.pixelRect(); });
    c.Property<Camera>("aspect", [](Camera& self) { return self.aspect(); });
    // The six conversions take a point by value and return a new one, leaving the script's own
    // vector as it was. World, screen and viewport are separate spaces, so a result must go into
    // the method that starts from its space: a point from WorldToScreenPoint belongs in
    // ScreenToWorldPoint or ScreenToViewportPoint.
    c.Method<Camera>("WorldToScreenPoint",
                     [](Camera& self, engine::Vector3 p) { return self.WorldToScreenPoint(p); });
    c.Method<Camera>("WorldToViewportPoint",
                     [](Camera& self, engine::Vector3 p) { return self.WorldToViewportPoint(p); });
    c.Method<Camera>("ScreenToWorldPoint",
                     [](Camera& self, engine::Vector3 p) { return self.ScreenToWorldPoint(p); });
    c.Method<Camera>("ViewportToWorldPoint",
                     [](Camera& self, engine::Vector3 p) { return self.ViewportToWorldPoint(p); });
    c.Method<Camera>("ScreenToViewportPoint",
                     [](Camera& self, engine::Vector3 p) { return self.ScreenToViewportPoint(p); });
    c.Method<Camera>("ViewportToScreenPoint",
                     [](Camera& self, engine::Vector3 p) { return self.ViewportToScreenPoint(p); });
}

// Binds shaders and materials together with the mesh components that use them. Shaders, materials
// and meshes pass through as shared pointers, while MeshRenderer and MeshFilter are components of
// a scene object.
void BindMaterials(engine::LuaState& state) {
    engine::LuaClass shader = state.Class("Shader");
    // Find yields a shared shader that is const, and Handle removes the const so that the binding
    // can wrap it. This holds as long as the Shader class offers nothing that writes; a setter
    // added here would change the shader for all its users.
    shader.Static("Find", [](std::string name) { return binding::Handle(Shader::Find(name)); });
    shader.Property<Shader>("name", [](Shader& s) { return s.name(); });
    shader.Property<Shader>("isSupported", [](Shader& s) { return s.isSupported(); });

    engine::LuaClass m = state.Class("Material");
    // The new material is owned through a shared pointer, so it stays alive while a script handle
    // or a renderer that shares it remains.
    m.Static("new", [](SharedArg<Shader> s) { return std::make_shared<Material>(s.value); });
    m.Property<Material>(
        "name", [](Material& self) { return self.name; },
        [](Material& self, std::string name) { self.name = std::move(name); });
    // Reading goes through Handle for the same reason as Shader.Find; writing replaces the
    // material's reference and leaves the shader itself untouched.
    m.Property<Material>(
        "shader", [](Material& self) { return binding::Handle(self.shader()); },
        [](Material& self, SharedArg<Shader> s) { self.SetShader(s.value); });
    // Works without a property name; GetColor and SetColor below take the name of the property to
    // use.
    m.Property<Material>(
        "color", [](Material& self) { return self.color(); },
        [](Material& self, engine::Color c) { self.SetColor(c); });
    m.Method<Material>("GetColor", [](Material& self, std::string p) { return self.GetColor(p); });
    m.Method<Material>("SetColor",
                       [](Material& self, std::string p, engine::Color c) { self.SetColor(p, c); });
    m.Method<Material>("GetFloat", [](Material& self, std::string p) { return self.GetFloat(p); });
    m.Method<Material>("SetFloat",
                       [](Material& self, std::string p, float v) { self.SetFloat(p, v); });
    m.Method<Material>("HasProperty",
                       [](Material& self, std::string p) { return self.HasProperty(p); });
    m.Property<Material>(
        "mainTextureOffset", [](Material& self) { return self.mainTextureOffset(); },
        [](Material& self, engine::Vector2 v) { self.SetMainTextureOffset(v); });
    m.Property<Material>(
        "mainTextureScale", [](Material& self) { return self.mainTextureScale(); },
        [](Material& self, engine::Vector2 v) { self.SetMainTextureScale(v); });
    // A plain data member, so an assignment from a script is stored directly and runs no setter
    // code of the material.
    m.Field<Material>("renderQueue", &Material::renderQueue);

    engine::LuaClass r = BindComponentClass<engine::MeshRenderer>(state, "MeshRenderer");
    // sharedMaterial and material are bound to different functions of the renderer, so they must
    // not be merged into one property even though their types agree. In both setters the parameter
    // m hides the Material class variable of the same name.
    r.Property<engine::MeshRenderer>(
        "sharedMaterial", [](engine::MeshRenderer& self) { return self.sharedMaterial(); },
        [](engine::MeshRenderer& self, SharedArg<Material> m) { self.SetSharedMaterial(m.value); });
    r.Property<engine::MeshRenderer>(
        "material", [](engine::MeshRenderer& self) { return self.material(); },
        [](engine::MeshRenderer& self, SharedArg<Material> m) { self.SetMaterial(m.value); });
    r.Field<engine::MeshRenderer>("sortingOrder", &engine::MeshRenderer::sortingOrder);

    engine::LuaClass f = BindComponentClass<engine::MeshFilter>(state, "MeshFilter");
    // The same split as for the renderer: sharedMesh and mesh each keep their own pair of engine
    // functions.
    f.Property<engine::MeshFilter>(
        "sharedMesh", [](engine::MeshFilter& self) { return self.sharedMesh(); },
        [](engine::MeshFilter& self, SharedArg<engine::Mesh> m) { self.SetSharedMesh(m.value); });
    f.Property<engine::MeshFilter>(
        "mesh", [](engine::MeshFilter& self) { return self.mesh(); },
        [](engine::MeshFilter& self, SharedArg<engine::Mesh> m) { self.SetMesh(m.value); });
}

void BindCanvas(engine::LuaState& state) {
    // These numbers are what renderMode returns and accepts. Because it converts by a plain cast,
    // they must stay equal to the values of engine::RenderMode.
    state.Enum<engine::RenderMode>(
        "RenderMode", {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});
    engine::LuaClass c = BindComponentClass<engine::Canvas>(state, "Canvas");
    c.Property<engine::Canvas>(
        "renderMode", [](engine::Canvas& self) { return static_cast<int>(self.renderMode()); },
        [](engine::Canvas& self, int mode) {
            // Checked before the cast, since a cast would accept any number: 2 passes as
            // WorldSpace, while 3 or -1 raises an error and leaves the mode unchanged. A further
            // mode needs this range, the message and the RenderMode table changed together.
            if (mode < 0 || mode > 2)
                throw engine::LuaArgError("renderMode " + std::to_string(mode) +
                                          " is not one of RenderMode.ScreenSpaceOverlay (0), "
                                          "ScreenSpaceCamera (1), WorldSpace (2)");
            self.SetRenderMode(static_cast<engine::RenderMode>(mode));
        });
    c.Property<engine::Canvas>(
        "worldCamera", [](engine::Canvas& self) { return ComponentArg{self.worldCamera()}; },
        [](engine::Canvas& self, std::optional<ComponentOf<Camera>> camera) {
            self.SetWorldCamera(camera ? camera->component : nullptr);
        });
    c.Property<engine::Canvas>(
        "sortingOrder", [](engine::Canvas& self) { return self.sortingOrder(); },
        [](engine::Canvas& self, int order) { self.SetSortingOrder(order); });
    c.Property<engine::Canvas>("scaleFactor",
                               [](engine::Canvas& self) { return self.scaleFactor(); });
    // Looked up at each read and without a setter.
    c.Property<engine::Canvas>(
        "rootCanvas", [](engine::Canvas& self) { return ComponentArg{self.rootCanvas()}; });

    // Has static members alone, so scripts use it without an object, and a change to antiAliasing
    // applies to the engine's settings and not to one camera or canvas. The quality level can be
    // read here but not set.
    engine::LuaClass q = state.Class("QualitySettings");
    q.StaticProperty(
        "antiAliasing", [] { return engine::QualitySettings::antiAliasing(); },
        [](int samples) { engine::QualitySettings::SetAntiAliasing(samples); });
    q.Static("GetQualityLevel", [] { return engine::QualitySettings::GetQualityLevel(); });
}

}  // namespace

// The entry point for this group of classes. The three steps use no results of one another; each
// adds its classes to the same Lua state, which must therefore exist before the call.
void BindCameraClasses(engine::LuaState& state) {
    BindCamera(state);
    BindMaterials(state);
    BindCanvas(state);
}

}  // namespace host
