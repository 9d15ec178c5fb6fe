// The scripts' scene objects and values: GameObject, Transform, RectTransform, the common face
// of every component, LuaBehaviour, UpdateListener, and the values Vector2, Vector3, Vector4,
// Color, Rect and Bounds (written in Lua below, so that arithmetic stays in the script's own
// terms).
#include <lua5.3/lua.hpp>

#include <string>
#include <typeinfo>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "host/net/script/UpdateListener.h"
#include "host/script/ComponentClasses.h"
#include "host/script/HostBindings.h"
#include "host/script/LuaBehaviour.h"
#include "host/script/LuaSceneObject.h"
#include "host/script/SceneValues.h"

namespace host {

namespace {

const char kHandlesKey = 0;

constexpr const char* kValueTypes = R"lua(
local function num(v, d) if v == nil then return d end return v end

local V2 = {}
V2.__name = "Vector2"
function V2.new(x, y) return setmetatable({x = num(x, 0), y = num(y, 0)}, V2) end
V2.__index = function(v, k)
  if k == "magnitude" then return math.sqrt(v.x * v.x + v.y * v.y) end
  if k == "normalized" then local m = math.sqrt(v.x * v.x + v.y * v.y)
    if m < 1e-5 then return V2.new(0, 0) end return V2.new(v.x / m, v.y / m) end
  return V2[k]
end
V2.__add = function(a, b) return V2.new(a.x + b.x, a.y + b.y) end
V2.__sub = function(a, b) return V2.new(a.x - b.x, a.y - b.y) end
V2.__unm = function(a) return V2.new(-a.x, -a.y) end
V2.__mul = function(a, b)
  if type(a) == "number" then return V2.new(a * b.x, a * b.y) end
  if type(b) == "number" then return V2.new(a.x * b, a.y * b) end
  return V2.new(a.x * b.x, a.y * b.y)
end
V2.__div = function(a, s) return V2.new(a.x / s, a.y / s) end
V2.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V2.__tostring = function(a) return string.format("(%.2f, %.2f)", a.x, a.y) end
function V2.Distance(a, b) return (a - b).magnitude end
function V2.Dot(a, b) return a.x * b.x + a.y * b.y end
Vector2 = V2

local V3 = {}
V3.__name = "Vector3"
function V3.new(x, y, z) return setmetatable({x = num(x, 0), y = num(y, 0), z = num(z, 0)}, V3) end
V3.__index = function(v, k)
  if k == "magnitude" then return math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end
  if k == "sqrMagnitude" then return v.x * v.x + v.y * v.y + v.z * v.z end
  if k == "normalized" then local m = math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z)
    if m < 1e-5 then return V3.new(0, 0, 0) end return V3.new(v.x / m, v.y / m, v.z / m) end
  return V3[k]
end
V3.__add = function(a, b) return V3.new(a.x + b.x, a.y + b.y, a.z + b.z) end
V3.__sub = function(a, b) return V3.new(a.x - b.x, a.y - b.y, a.z - b.z) end
V3.__unm = function(a) return V3.new(-a.x, -a.y, -a.z) end
V3.__mul = function(a, b)
  if type(a) == "number" then return V3.new(a * b.x, a * b.y, a * b.z) end
  if type(b) == "number" then return V3.new(a.x * b, a.y * b, a.z * b) end
  return V3.new(a.x * b.x, a.y * b.y, a.z * b.z)
end
V3.__div = function(a, s) return V3.new(a.x / s, a.y / s, a.z / s) end
V3.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
V3.__tostring = function(a) return string.format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
function V3.Distance(a, b) return (a - b).magnitude end
function V3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function V3.Cross(a, b)
  return V3.new(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
Vector3 = V3

local V4 = {}
V4.__name = "Vector4"
V4.__index = V4
function V4.new(x, y, z, w) return setmetatable({x = num(x, 0), y = num(y, 0), z = num(z, 0), w = num(w, 0)}, V4) end
V4.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
V4.__tostring = function(a) return string.format("(%.2f, %.2f, %.2f, %.2f)", a.x, a.y, a.z, a.w) end
Vector4 = V4

local C = {}
C.__name = "Color"
C.__index = C
function C.new(r, g, b, a) return setmetatable({r = num(r, 0), g = num(g, 0), b = num(b, 0), a = num(a, 1)}, C) end
C.__add = function(x, y) return C.new(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
C.__sub = function(x, y) return C.new(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a) end
C.__mul = function(x, y)
  if type(x) == "number" then x, y = y, x end
  if type(y) == "number" then return C.new(x.r * y, x.g * y, x.b * y, x.a * y) end
  return C.new(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
C.__eq = function(x, y) return x.r == y.r and x.g == y.g and x.b == y.b and x.a == y.a end
C.__tostring = function(c) return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a) end
Color = C

local R = {}
R.__name = "Rect"
R.__index = function(r, k)
  if k == "xMax" then return r.x + r.width end
  if k == "yMax" then return r.y + r.height end
  if k == "center" then return V2.new(r.x + r.width / 2, r.y + r.height / 2) end
  return R[k]
end
function R.new(x, y, w, h) return setmetatable({x = num(x, 0), y = num(y, 0), width = num(w, 0), height = num(h, 0)}, R) end
function R:Contains(p) return p.x >= self.x and p.y >= self.y and p.x < self.x + self.width and p.y < self.y + self.height end
R.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height end
R.__tostring = function(r) return string.format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height) end
Rect = R

local B = {}
B.__name = "Bounds"
B.__index = function(b, k)
  if k == "extents" then return b.size * 0.5 end
  if k == "min" then return b.center - b.size * 0.5 end
  if k == "max" then return b.center + b.size * 0.5 end
  return B[k]
end
function B.new(center, size)
  center = center or V3.new(); size = size or V3.new()
  return setmetatable({center = V3.new(center.x, center.y, center.z), size = V3.new(size.x, size.y, size.z)}, B)
end
function B:Contains(p)
  local lo, hi = self.min, self.max
  return p.x >= lo.x and p.y >= lo.y and p.z >= lo.z and p.x <= hi.x and p.y <= hi.y and p.z <= hi.z
end
function B:Intersects(o)
  local a0, a1, b0, b1 = self.min, self.max, o.min, o.max
  return a0.x <= b1.x and a1.x >= b0.x and a0.y <= b1.y and a1.y >= b0.y and a0.z <= b1.z and a1.z >= b0.z
end
function B:Encapsulate(p)
  local lo, hi = self.min, self.max
  lo = V3.new(math.min(lo.x, p.x), math.min(lo.y, p.y), math.min(lo.z, p.z))
  hi = V3.new(math.max(hi.x, p.x), math.max(hi.y, p.y), math.max(hi.z, p.z))
  self.center = (lo + hi) * 0.5; self.size = hi - lo
end
B.__eq = function(a, b) return a.center == b.center and a.size == b.size end
B.__tostring = function(b) return "Center: " .. tostring(b.center) .. ", Extents: " .. tostring(b.size * 0.5) end
Bounds = B
)lua";

// The kept userdata handles: a weak-valued table in the registry.
void PushHandles(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
}

// The component classes that other binding files register (see ComponentClasses.h).
std::vector<ComponentClassEntry>& ComponentClasses() {
    static std::vector<ComponentClassEntry> classes;
    return classes;
}

// The component behind a handle of one of the component classes; nullptr for other handles.
engine::Component* BoxComponent(const engine::detail::LuaUserdataBox& box, bool* known) {
    void* target = box.ref ? box.ref->Target() : nullptr;
    *known = true;
    for (const ComponentClassEntry& entry : ComponentClasses()) {
        if (entry.typeKey == box.typeKey) return target ? entry.fromTarget(target) : nullptr;
    }
    if (box.typeKey == engine::LuaTypeKey<engine::Component>())
        return static_cast<engine::Component*>(target);
    if (box.typeKey == engine::LuaTypeKey<engine::Transform>())
        return static_cast<engine::Transform*>(target);
    if (box.typeKey == engine::LuaTypeKey<engine::RectTransform>())
        return static_cast<engine::RectTransform*>(target);
    if (box.typeKey == engine::LuaTypeKey<LuaBehaviour>())
        return static_cast<LuaBehaviour*>(target);
    if (box.typeKey == engine::LuaTypeKey<UpdateListener>())
        return static_cast<UpdateListener*>(target);
    *known = false;
    return nullptr;
}

[[noreturn]] void Destroyed(const char* what) {
    throw engine::LuaArgError(std::string(what) + " object has been destroyed");
}

template <typename T>
void AddTransformFace(engine::LuaClass& c) {
    AddComponentFace<T>(c);
    c.Property<T>(
        "parent", [](T& self) { return ComponentArg{self.parent()}; },
        [](T& self, std::optional<TransformArg> p) { self.SetParent(p ? p->transform : nullptr); });
    c.Method<T>("SetParent", [](T& self, std::optional<TransformArg> p) {
        self.SetParent(p ? p->transform : nullptr);
    });
    c.Method<T>("SetParent", [](T& self, std::optional<TransformArg> p, bool stays) {
        self.SetParent(p ? p->transform : nullptr, stays);
    });
    c.Property<T>("childCount", [](T& self) { return self.childCount(); });
    c.Method<T>("GetChild", [](T& self, int i) {
        engine::Transform* child = self.GetChild(i);
        if (child == nullptr)
            throw engine::LuaArgError("child index " + std::to_string(i) + " out of range (" +
                                      std::to_string(self.childCount()) + " children)");
        return ComponentArg{child};
    });
    c.Method<T>("Find", [](T& self, std::string path) { return ComponentArg{self.Find(path)}; });
    c.Property<T>(
        "localPosition", [](T& self) { return self.localPosition(); },
        [](T& self, engine::Vector3 v) { self.SetLocalPosition(v); });
    c.Property<T>(
        "position", [](T& self) { return self.position(); },
        [](T& self, engine::Vector3 v) { self.SetPosition(v); });
    c.Property<T>(
        "localScale", [](T& self) { return self.localScale(); },
        [](T& self, engine::Vector3 v) { self.SetLocalScale(v); });
    c.Property<T>(
        "localEulerAngles", [](T& self) { return self.localEulerAngles(); },
        [](T& self, engine::Vector3 v) { self.SetLocalEulerAngles(v); });
    c.Method<T>("SetAsLastSibling", [](T& self) { self.SetAsLastSibling(); });
}

}  // namespace

namespace detail {

bool PushKeptHandle(lua_State* L, const void* object, const void* typeKey) {
    PushHandles(L);
    lua_rawgetp(L, -1, object);
    auto* box = engine::detail::ToBox(L, -1);
    if (box != nullptr && box->typeKey == typeKey && box->ref && box->ref->Target() == object) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void KeepHandle(lua_State* L, const void* object) {
    PushHandles(L);
    lua_pushvalue(L, -2);
    lua_rawsetp(L, -2, object);
    lua_pop(L, 1);
}

bool ReadFields(lua_State* L, int index, const char* const* names, float* out, int count) {
    index = lua_absindex(L, index);
    for (int k = 0; k < count; ++k) {
        lua_pushstring(L, names[k]);
        lua_rawget(L, index);
        const bool ok = lua_type(L, -1) == LUA_TNUMBER;
        if (ok) out[k] = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (!ok) return false;
    }
    return true;
}

void PushValueMeta(lua_State* L, const char* meta) {
    lua_getfield(L, LUA_REGISTRYINDEX, meta);
}

void PushFields(lua_State* L, const char* meta, const char* const* names, const float* values,
                int count) {
    lua_createtable(L, 0, count);
    for (int k = 0; k < count; ++k) {
        lua_pushnumber(L, values[k]);
        lua_setfield(L, -2, names[k]);
    }
    PushValueMeta(L, meta);
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

engine::GameObject* ToGameObject(lua_State* L, int index, bool* isHandle) {
    auto* box = engine::detail::ToBox(L, index);
    *isHandle = box != nullptr;
    if (box == nullptr) return nullptr;
    if (box->typeKey == engine::LuaTypeKey<engine::GameObject>()) {
        auto* object = static_cast<engine::GameObject*>(box->ref ? box->ref->Target() : nullptr);
        if (object == nullptr) Destroyed("GameObject");
        return object;
    }
    bool known = false;
    engine::Component* c = BoxComponent(*box, &known);
    if (!known) {
        *isHandle = false;
        return nullptr;
    }
    if (c == nullptr) Destroyed(engine::detail::ClassNameOf(L, box->typeKey).c_str());
    return c->gameObject();
}

engine::Transform* ToTransform(lua_State* L, int index, bool* isHandle) {
    auto* box = engine::detail::ToBox(L, index);
    *isHandle = box != nullptr;
    if (box == nullptr) return nullptr;
    if (box->typeKey == engine::LuaTypeKey<engine::Transform>() ||
        box->typeKey == engine::LuaTypeKey<engine::RectTransform>() ||
        box->typeKey == engine::LuaTypeKey<engine::GameObject>()) {
        engine::GameObject* object = ToGameObject(L, index, isHandle);
        return object ? object->transform() : nullptr;
    }
    *isHandle = false;
    return nullptr;
}

engine::GameObject* GameObjectOrGone(const engine::LuaValue& value, bool* isHandle) {
    *isHandle = false;
    const auto* other = std::get_if<engine::LuaOther>(&value.Raw());
    lua_State* L = other ? other->ref.MainThread() : nullptr;
    if (L == nullptr) return nullptr;
    engine::LuaStackGuard guard(L);
    other->ref.Push(L);
    auto* box = engine::detail::ToBox(L, -1);
    if (box == nullptr || !engine::LuaStack<GameObjectArg>::Is(L, -1)) return nullptr;
    *isHandle = true;
    if (box->ref == nullptr || box->ref->Target() == nullptr) return nullptr;
    bool handle = false;
    return ToGameObject(L, -1, &handle);
}

engine::Component* ToComponent(lua_State* L, int index, bool* isHandle) {
    auto* box = engine::detail::ToBox(L, index);
    *isHandle = false;
    if (box == nullptr) return nullptr;
    bool known = false;
    engine::Component* c = BoxComponent(*box, &known);
    *isHandle = known;
    if (known && c == nullptr) Destroyed(engine::detail::ClassNameOf(L, box->typeKey).c_str());
    return c;
}

}  // namespace detail

void AddComponentClass(const ComponentClassEntry& entry) {
    auto& classes = ComponentClasses();
    for (const ComponentClassEntry& known : classes)
        if (known.typeKey == entry.typeKey) return;
    classes.push_back(entry);
}

void PushComponent(lua_State* L, engine::Component* component) {
    if (component == nullptr) {
        lua_pushnil(L);
        return;
    }
    // A registered class: its own type first, else the latest registered base class.
    const auto& classes = ComponentClasses();
    for (const ComponentClassEntry& entry : classes) {
        if (*entry.type == typeid(*component)) return entry.push(L, component);
    }
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        if (it->accepts(component)) return it->push(L, component);
    }
    if (auto* b = dynamic_cast<LuaBehaviour*>(component)) return PushSceneObject(L, b);
    if (auto* u = dynamic_cast<UpdateListener*>(component)) return PushSceneObject(L, u);
    if (auto* r = dynamic_cast<engine::RectTransform*>(component)) return PushSceneObject(L, r);
    if (auto* t = dynamic_cast<engine::Transform*>(component)) return PushSceneObject(L, t);
    PushSceneObject(L, component);
}

namespace {

// An UpdateListener callable that remembers its Lua function, so the field reads back.
struct LuaHook {
    engine::LuaFunction fn;
    void operator()() const { fn.Call(); }
};

using Hook = std::function<void()> UpdateListener::*;

void AddHookField(engine::LuaClass& c, const char* name, Hook member) {
    c.Property<UpdateListener>(
        name,
        [member](UpdateListener& self) {
            const auto* hook = (self.*member).target<LuaHook>();
            return hook ? hook->fn : engine::LuaFunction();
        },
        [member](UpdateListener& self, engine::LuaFunction fn) {
            if (fn.Valid()) {
                self.*member = LuaHook{std::move(fn)};
            } else {
                self.*member = nullptr;
            }
        });
}

}  // namespace

void BindSceneClasses(engine::LuaState& state) {
    RegisterScriptComponents();
    lua_State* L = state.L();
    if (L == nullptr) return;
    if (auto r = state.DoString(kValueTypes, "=SceneValues"); r.ok) {
        engine::LuaStackGuard guard(L);
        for (const char* name : {"Vector2", "Vector3", "Vector4", "Color", "Rect", "Bounds"}) {
            lua_getglobal(L, name);
            lua_setfield(L, LUA_REGISTRYINDEX, (std::string("gamehost.") + name).c_str());
        }
    }

    using engine::GameObject;
    engine::LuaClass go = state.Class("GameObject");
    go.Property<GameObject>(
        "name", [](GameObject& self) { return self.name(); },
        [](GameObject& self, std::string name) { self.SetName(std::move(name)); });
    go.Property<GameObject>("activeSelf", [](GameObject& self) { return self.activeSelf(); });
    go.Property<GameObject>("activeInHierarchy",
                            [](GameObject& self) { return self.activeInHierarchy(); });
    go.Method<GameObject>("SetActive", [](GameObject& self, bool on) { self.SetActive(on); });
    go.Property<GameObject>("transform",
                            [](GameObject& self) { return ComponentArg{self.transform()}; });
    go.Property<GameObject>("gameObject", [](GameObject& self) { return GameObjectArg{&self}; });
    go.Method<GameObject>("GetComponent", [](GameObject& self, std::string type) {
        return ComponentArg{self.GetComponent(type)};
    });
    go.Method<GameObject>("GetInstanceID", [](GameObject& self) {
        return static_cast<std::int64_t>(self.GetInstanceID());
    });
    go.Static("Find", [](std::string name) { return GameObjectArg{GameObject::Find(name)}; });
    go.Static("Destroy", [](ObjectArg o) { engine::Object::Destroy(o.object); });
    go.Static("DestroyImmediate", [](ObjectArg o) { engine::Object::DestroyImmediate(o.object); });
    go.Static("new", [](std::string name) { return GameObjectArg{GameObject::Create(name)}; });

    engine::LuaClass component = state.Class("Component");
    AddComponentFace<engine::Component>(component);
    engine::LuaClass transform = state.Class("Transform");
    AddTransformFace<engine::Transform>(transform);
    engine::LuaClass rect = state.Class("RectTransform");
    AddTransformFace<engine::RectTransform>(rect);
    rect.Property<engine::RectTransform>(
        "anchoredPosition", [](engine::RectTransform& self) { return self.anchoredPosition(); },
        [](engine::RectTransform& self, engine::Vector2 v) { self.SetAnchoredPosition(v); });
    rect.Property<engine::RectTransform>(
        "sizeDelta", [](engine::RectTransform& self) { return self.sizeDelta(); },
        [](engine::RectTransform& self, engine::Vector2 v) { self.SetSizeDelta(v); });
    rect.Property<engine::RectTransform>("rect",
                                         [](engine::RectTransform& self) { return self.rect(); });

    engine::LuaClass behaviour = state.Class("LuaBehaviour");
    AddComponentFace<LuaBehaviour>(behaviour);
    behaviour.Method<LuaBehaviour>(
        "BindScript", [](LuaBehaviour& self, std::string file, engine::LuaTable initParam) {
            self.BindScript(file, initParam);
        });
    behaviour.Property<LuaBehaviour>("Evn", [](LuaBehaviour& self) { return self.Evn(); });
    behaviour.Method<LuaBehaviour>(
        "onAnimEvent", [](LuaBehaviour& self, std::string param) { self.onAnimEvent(param); });
    behaviour.Field<LuaBehaviour>("classname", &LuaBehaviour::classname);
    behaviour.Field<LuaBehaviour>("bindedLuaFile", &LuaBehaviour::bindedLuaFile);
    behaviour.Field<LuaBehaviour>("isOpenUpdate", &LuaBehaviour::isOpenUpdate);

    engine::LuaClass listener = state.Class("UpdateListener");
    AddComponentFace<UpdateListener>(listener);
    AddHookField(listener, "luaUpdate", &UpdateListener::luaUpdate);
    AddHookField(listener, "luaFixedUpdate", &UpdateListener::luaFixedUpdate);
    AddHookField(listener, "luaLateUpdate", &UpdateListener::luaLateUpdate);
}

}  // namespace host

namespace engine {

using host::detail::ToComponent;
using host::detail::ToGameObject;
using host::detail::ToTransform;

bool LuaStack<host::GameObjectArg>::Is(lua_State* L, int i) {
    auto* box = detail::ToBox(L, i);
    if (box == nullptr) return false;
    bool known = false;
    host::BoxComponent(*box, &known);
    return known || box->typeKey == LuaTypeKey<GameObject>();
}
host::GameObjectArg LuaStack<host::GameObjectArg>::Get(lua_State* L, int i) {
    bool handle = false;
    GameObject* object = ToGameObject(L, i, &handle);
    if (!handle) detail::ThrowArgError(L, i, "GameObject");
    return {object};
}
void LuaStack<host::GameObjectArg>::Push(lua_State* L, const host::GameObjectArg& v) {
    host::PushSceneObject(L, v.object);
}

bool LuaStack<host::TransformArg>::Is(lua_State* L, int i) {
    auto* box = detail::ToBox(L, i);
    return box != nullptr && (box->typeKey == LuaTypeKey<Transform>() ||
                              box->typeKey == LuaTypeKey<RectTransform>() ||
                              box->typeKey == LuaTypeKey<GameObject>());
}
host::TransformArg LuaStack<host::TransformArg>::Get(lua_State* L, int i) {
    bool handle = false;
    Transform* t = ToTransform(L, i, &handle);
    if (!handle) detail::ThrowArgError(L, i, "Transform");
    return {t};
}
void LuaStack<host::TransformArg>::Push(lua_State* L, const host::TransformArg& v) {
    host::PushComponent(L, v.transform);
}

bool LuaStack<host::ComponentArg>::Is(lua_State* L, int i) {
    auto* box = detail::ToBox(L, i);
    bool known = false;
    if (box != nullptr) host::BoxComponent(*box, &known);
    return known;
}
host::ComponentArg LuaStack<host::ComponentArg>::Get(lua_State* L, int i) {
    bool handle = false;
    Component* c = ToComponent(L, i, &handle);
    if (!handle) detail::ThrowArgError(L, i, "Component");
    return {c};
}
void LuaStack<host::ComponentArg>::Push(lua_State* L, const host::ComponentArg& v) {
    host::PushComponent(L, v.component);
}

bool LuaStack<host::ObjectArg>::Is(lua_State* L, int i) {
    return LuaStack<host::GameObjectArg>::Is(L, i);
}
host::ObjectArg LuaStack<host::ObjectArg>::Get(lua_State* L, int i) {
    bool handle = false;
    if (Component* c = ToComponent(L, i, &handle); handle) return {c};
    return {LuaStack<host::GameObjectArg>::Get(L, i).object};
}

namespace {
// The raw field `key` of the table at `table` as a Vector3; false when it is not one.
bool RawVector3(lua_State* L, int table, const char* key, Vector3* out) {
    lua_pushstring(L, key);
    lua_rawget(L, table);
    const bool ok = lua_istable(L, -1) && LuaStack<Vector3>::Is(L, -1);
    if (ok && out != nullptr) *out = LuaStack<Vector3>::Get(L, -1);
    lua_pop(L, 1);
    return ok;
}
}  // namespace

bool LuaStack<host::Bounds>::Is(lua_State* L, int i) {
    i = lua_absindex(L, i);
    return lua_istable(L, i) && RawVector3(L, i, "center", nullptr) &&
           RawVector3(L, i, "size", nullptr);
}
host::Bounds LuaStack<host::Bounds>::Get(lua_State* L, int i) {
    i = lua_absindex(L, i);
    host::Bounds out;
    if (!lua_istable(L, i) || !RawVector3(L, i, "center", &out.center) ||
        !RawVector3(L, i, "size", &out.size))
        detail::ThrowArgError(L, i, "Bounds");
    return out;
}
void LuaStack<host::Bounds>::Push(lua_State* L, const host::Bounds& v) {
    lua_createtable(L, 0, 2);
    LuaStack<Vector3>::Push(L, v.center);
    lua_setfield(L, -2, "center");
    LuaStack<Vector3>::Push(L, v.size);
    lua_setfield(L, -2, "size");
    host::detail::PushValueMeta(L, "gamehost.Bounds");
    if (lua_istable(L, -1)) {
        lua_setmetatable(L, -2);
    } else {
        lua_pop(L, 1);
    }
}

}  // namespace engine
