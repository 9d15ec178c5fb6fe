// The scripts' GTools (every operation of host/util/GTools) and ScreenMgr (its static
// properties, InitVertical, InitHorizontal, GetBgSize).
//
// String arrays: operations that take one accept a Lua sequence or the host list that
// GTools.getEmptyListString() makes (list:Add(s), list.Count, list:Get(i) from 0).
#include <lua5.3/lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Material.h"
#include "engine/ui/Mesh.h"
#include "host/core/SchedulerMgr.h"
#include "host/core/ScreenMgr.h"
#include "host/script/BindingSupport.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"
#include "host/script/WidgetCallbacks.h"
#include "host/util/GTools.h"

namespace host {

// The host list of strings of getEmptyListString.
struct StringList {
    // Filled only through the bound Add and read by Count and Get, so positions keep the order in
    // which the script added the strings.
    std::vector<std::string> items;
};

// A string array argument: a Lua sequence of strings or a StringList.
struct StringArray {
    // The elements held by value, so an operation works on its own list whichever of the two forms
    // the script passed.
    std::vector<std::string> items;
};

}  // namespace host

namespace engine {

// Lets a binding declare a StringArray parameter and receive either form. Is decides whether an
// argument fits, and Get then flattens it into plain strings.
template <>
struct LuaStack<host::StringArray> {
    static constexpr bool kIsValue = true;
    // Nil or a missing argument fits too, so a call may leave the array out. For a table only the
    // type is tested here; its elements are first looked at in Get.
    static bool Is(lua_State* L, int i) {
        return lua_isnoneornil(L, i) || lua_istable(L, i) ||
               LuaObjectArg<host::StringList>::Is(L, i);
    }
    static host::StringArray Get(lua_State* L, int i) {
        // The host list is tested first because the vector reader below is meant for Lua tables.
        // The braces copy its items, so the script's list is left as it was.
        if (LuaObjectArg<host::StringList>::Is(L, i))
            return {LuaObjectArg<host::StringList>::Get(L, i)->items};
        // Tables land here, and so does the nil that Is lets through.
        return {LuaStack<std::vector<std::string>>::Get(L, i)};
    }
};

template <>
struct LuaStack<host::GFileInfo> {
    static constexpr bool kIsValue = false;
    // Leaves exactly one new value on the stack, the finished table. The fields are a snapshot, so
    // a later change of the file does not show in a table the script already holds.
    static void Push(lua_State* L, const host::GFileInfo& v) {
        // No array slots and seven named ones: five strings, Length and Exists. The count only
        // presizes the table, but should follow the fields set below.
        lua_createtable(L, 0, 7);
        // After the push the value is on top and the table just under it, hence index -2.
        // lua_setfield pops the value, so the table is on top again for the next field. Passing
        // the size keeps zero bytes inside a string.
        auto text = [L](const char* key, const std::string& value) {
            lua_pushlstring(L, value.data(), value.size());
            lua_setfield(L, -2, key);
        };
        text("Name", v.Name);
        text("FullName", v.FullName);
        text("DirectoryName", v.DirectoryName);
        text("Extension", v.Extension);
        lua_pushinteger(L, v.Length);
        lua_setfield(L, -2, "Length");
        text("LastWriteTime", v.LastWriteTime);
        lua_pushboolean(L, v.Exists);
        lua_setfield(L, -2, "Exists");
    }
};

}  // namespace engine

namespace host {
namespace {

using engine::LuaTable;

// Reads the nested table `key` of `t` as a vector. Each missing component falls back on its own:
// with a default of (1, 1, 1), the table {y = 2} gives (1, 2, 1). Without the nested table the
// whole default is returned.
engine::Vector3 VectorField(const LuaTable& t, const char* key, engine::Vector3 def) {
    LuaTable v = t.GetTable(key);
    if (!v.Valid()) return def;
    return {static_cast<float>(v.GetNumber("x", def.x)),
            static_cast<float>(v.GetNumber("y", def.y)),
            static_cast<float>(v.GetNumber("z", def.z))};
}

engine::GameObject* Required(const GameObjectArg& arg) {
    return arg.object;
}

}  // namespace

// Fills the classes StringList, Mesh, GTools and ScreenMgr. Most lambdas only convert: optional or
// wrapped script arguments become the plain values and pointers that the host functions take, and
// raw object pointers are wrapped again on the way back.
void BindGTools(engine::LuaState& state) {
    // Done before an operation is registered, so a script that can reach GTools finds the tool
    // scheduler already installed.
    SchedulerMgr::InstallToolScheduler();

    engine::LuaClass list = state.Class("StringList");
    // The string was made for this call alone, so it is moved into the list instead of copied a
    // second time.
    list.Method<StringList>(
        "Add", [](StringList& self, std::string s) { self.items.push_back(std::move(s)); });
    // The unsigned size is cast to a signed 64-bit value, the width of a Lua 5.3 integer in its
    // usual build.
    list.Property<StringList>(
        "Count", [](StringList& self) { return static_cast<std::int64_t>(self.items.size()); });
    list.Method<StringList>("Get", [](StringList& self, int i) {
        // Valid indexes run from 0 to Count - 1: with three items, 0 to 2 pass while -1 and 3
        // raise a Lua argument error. The negative test must come before the cast below, which
        // would turn -1 into a huge unsigned index.
        if (i < 0 || i >= static_cast<int>(self.items.size()))
            throw engine::LuaArgError("StringList:Get: index " + std::to_string(i) +
                                      " out of range");
        return self.items[static_cast<std::size_t>(i)];
    });

    // Only getters are registered for a mesh. The lambdas return by value, so a script that edits
    // the vertices or triangles it received changes its own copy and not the mesh.
    engine::LuaClass mesh = state.Class("Mesh");
    mesh.Property<engine::Mesh>("vertexCount", [](engine::Mesh& m) { return m.vertexCount(); });
    mesh.Property<engine::Mesh>("vertices", [](engine::Mesh& m) { return m.vertices; });
    mesh.Property<engine::Mesh>("triangles", [](engine::Mesh& m) { return m.triangles; });

    using O = std::optional<std::string>;
    // Parameters of type O let nil through as an empty optional, and the host function decides
    // what nil means. Those declared as std::string have no such empty state.
    engine::LuaClass g = state.Class("GTools");
    // Text.
    g.Static("subStringByLength",
             [](std::string s, int start, int length) {
                 return GTools::subStringByLength(s, start, length);
             })
        .Static("subBetweenString",
                [](std::string source, O startStr, O endStr) {
                    // The views point into startStr and endStr, which live until the lambda
                    // returns, so they hold for the whole call. A nil bound stays an empty
                    // optional and remains distinct from an empty string.
                    std::optional<std::string_view> a, b;
                    if (startStr) a = *startStr;
                    if (endStr) b = *endStr;
                    return GTools::subBetweenString(source, a, b);
                })
        .Static("splitString",
                [](std::string s, std::string chars) { return GTools::splitString(s, chars); })
        .Static("getEmptyListString", []() { return std::make_shared<StringList>(); })
        .Static("getArrayLength",
                [](StringArray a) { return static_cast<std::int64_t>(a.items.size()); })
        .Static("stringFormat",
                [](std::string format, StringArray params) {
                    // Both array forms have been flattened by now, so the formatter sees one
                    // vector whichever form the script used.
                    return GTools::stringFormat(format, params.items);
                })
        .Static("isNull", [](O s) { return GTools::isNull(s); })
        .Static("isHaveChinese", [](O s) { return GTools::isHaveChinese(s); })
        .Static("isHaveSpecial", [](O s) { return GTools::isHaveSpecial(s); })
        .Static("checkAllNumber", [](O s) { return GTools::checkAllNumber(s); })
        .Static("isLettersAndNumbers", [](O s) { return GTools::isLettersAndNumbers(s); })
        .Static("strLenChiniese", [](O s) { return GTools::strLenChiniese(s); })
        .Static("isChinese", [](O s) { return GTools::isChinese(s); })
        .Static("checkIDCard", [](std::string s) { return GTools::checkIDCard(s); })
        .Static("IsIDCard15", [](std::string s) { return GTools::IsIDCard15(s); })
        .Static("CheckIDCard18", [](std::string s) { return GTools::CheckIDCard18(s); })
        .Static("Encrypt", [](std::string c, std::string k) { return GTools::Encrypt(c, k); })
        .Static("Decrypt", [](std::string c, std::string k) { return GTools::Decrypt(c, k); })
        .Static("ConvertTo36", [](std::string x) { return GTools::ConvertTo36(x); })
        .Static("ConvertTo10", [](std::string x) { return GTools::ConvertTo10(x); });
    // Files.
    g.Static("fileIsExists", [](std::string p) { return GTools::fileIsExists(p); })
        .Static("deleteFile", [](std::string p) { GTools::deleteFile(p); })
        .Static("ensureFolders", [](std::string p) { GTools::ensureFolders(p); })
        .Static("createFile", [](std::string p) { GTools::createFile(p); })
        .Static("writeFileFromString",
                [](std::string s, std::string p) { GTools::writeFileFromString(s, p); })
        .Static("getFileInfo", [](std::string p) { return GTools::getFileInfo(p); })
        .Static("readTxtFile", [](std::string p) { return GTools::readTxtFile(p); })
        .Static("isFileNotEmpty", [](std::string p) { return GTools::isFileNotEmpty(p); })
        .Static("addTextToTxt", [](std::string path, std::string file, std::string content) {
            GTools::addTextToTxt(path, file, content);
        });
    // Scene objects.
    g.Static("findChildGameObject",
             [](std::optional<GameObjectArg> parent, std::string name) {
                 // A missing parent is handed on as a null pointer instead of being refused here,
                 // and the search itself settles what that means.
                 return GameObjectArg{
                     GTools::findChildGameObject(parent ? parent->object : nullptr, name)};
             })
        .Static("getChildrens",
                [](GameObjectArg go) {
                    // The host returns raw pointers; each is wrapped so that it reaches the script
                    // as a game object. The order of the children is kept.
                    std::vector<GameObjectArg> out;
                    for (auto* c : GTools::getChildrens(Required(go)))
                        out.push_back({c});
                    return out;
                })
        .Static("destroyChildrens", [](GameObjectArg go) { GTools::destroyChildrens(go.object); })
        .Static(
            "destroyChildByName",
            [](GameObjectArg go, std::string name) { GTools::destroyChildByName(go.object, name); })
        .Static("isGameObjectValid",
                [](engine::LuaValue go) {
                    // Takes the raw Lua value rather than a GameObjectArg, so that the validity
                    // test itself judges the value. The lookup also fills `handle`, which this
                    // operation does not use; only the pointer counts.
                    bool handle = false;
                    return GTools::isGameObjectValid(detail::GameObjectOrGone(go, &handle));
                })
        .Static("createGameobjectWithRect",
                [](std::string name, std::optional<TransformArg> parent) {
                    // As in findChildGameObject, no parent becomes a null pointer.
                    return GameObjectArg{GTools::createGameobjectWithRect(
                        name, parent ? parent->transform : nullptr)};
                })
        .Static("isInCameraView",
                [](ComponentOf<engine::Camera> camera, engine::Vector3 position) {
                    return GTools::isInCameraView(camera.component, position);
                })
        .Static("IsBoundsInCameraSight",
                [](ComponentOf<engine::Camera> camera, Bounds bounds) {
                    return GTools::IsBoundsInCameraSight(camera.component, bounds);
                })
        .Static("transformWorldPosToScreenPos",
                [](engine::Vector3 worldPos, TransformArg uiCanvas) {
                    return GTools::transformWorldPosToScreenPos(worldPos, uiCanvas.transform);
                })
        .Static(
            "ResetShader",
            [](SharedArg<engine::Material> material) { GTools::ResetShader(material.value.get()); })
        .Static("ResetShader", [](GameObjectArg obj) { GTools::ResetShader(obj.object); });
    // Motions.
    g.Static("trackTarget",
             [](GameObjectArg go, GameObjectArg target, LuaTable settings,
                engine::LuaFunction callBack) {
                 // Starts from the defaults of TrackSettings, and each read below passes the
                 // current field as its fallback. A script therefore names only what it wants to
                 // change: {moveSpeed = 3} leaves the other three fields at their defaults.
                 GTools::TrackSettings s;
                 s.deviation = VectorField(settings, "deviation", s.deviation);
                 s.minDis = static_cast<float>(settings.GetNumber("minDis", s.minDis));
                 s.moveSpeed = static_cast<float>(settings.GetNumber("moveSpeed", s.moveSpeed));
                 s.lookAt = settings.GetBool("lookAt", s.lookAt);
                 // The script's callback is called with one boolean.
                 GTools::trackTarget(go.object, target.object, s,
                                     binding::ToCallback<bool>(callBack));
             })
        .Static("throwTarget", [](GameObjectArg go, engine::Vector3 target, LuaTable settings,
                                  engine::LuaFunction callBack) {
            // The same overlay of defaults as in trackTarget. Here the target is a fixed position,
            // not an object to follow, and the callback takes no arguments.
            GTools::ThrowSettings s;
            s.throwHeight = static_cast<float>(settings.GetNumber("throwHeight", s.throwHeight));
            s.gravity = static_cast<float>(settings.GetNumber("gravity", s.gravity));
            GTools::throwTarget(go.object, target, s, binding::ToCallback<>(callBack));
        });
    // Meshes, angles, colour, device.
    g.Static("DrawSectorMesh",
             [](float r, float fill, int segments) {
                 return GTools::DrawSectorMesh(r, fill, segments);
             })
        .Static("DrawRingMesh",
                [](float r, float w, int segments) { return GTools::DrawRingMesh(r, w, segments); })
        .Static("DrawRectangleMesh",
                [](float l, float w) { return GTools::DrawRectangleMesh(l, w); })
        .Static("getVector2Angle", [](engine::Vector2 p) { return GTools::getVector2Angle(p); })
        .Static("getAngle",
                [](engine::Vector2 a, engine::Vector2 b) { return GTools::getAngle(a, b); })
        .Static("angleF2Z", [](float a) { return GTools::angleF2Z(a); })
        .Static("getRotaAngle",
                [](float a, float b, float m) { return GTools::getRotaAngle(a, b, m); })
        .Static("getHexToRGBA", [](std::string s) { return GTools::getHexToRGBA(s); })
        .Static("updateShadowBuffer", [] { GTools::updateShadowBuffer(); })
        .Static("Vibration", [](int type) { GTools::Vibration(type); })
        .Static("RequestPermission", [](std::string p) { GTools::RequestPermission(p); });

    engine::LuaClass screen = state.Class("ScreenMgr");
    // Each getter reads ScreenMgr when the script asks, not at binding time, so a value changed
    // later is seen on the next read.
    screen.StaticProperty("DesignSize", [] { return ScreenMgr::DesignSize; })
        .StaticProperty("DesignScreenRate", [] { return ScreenMgr::DesignScreenRate; })
        .StaticProperty("ScreenSize", [] { return ScreenMgr::ScreenSize; })
        .StaticProperty("ScreenRate", [] { return ScreenMgr::ScreenRate; })
        .StaticProperty("ScreenType", [] { return ScreenMgr::ScreenType; })
        .StaticProperty("BgScaleRate", [] { return ScreenMgr::BgScaleRate; })
        .StaticProperty("IsFullScreen", [] { return ScreenMgr::IsFullScreen; })
        .Static("InitVertical", [] { ScreenMgr::InitVertical(); })
        .Static("InitHorizontal", [] { ScreenMgr::InitHorizontal(); })
        .Static("GetBgSize", [] { return ScreenMgr::GetBgSize(); });
}

}  // namespace host
