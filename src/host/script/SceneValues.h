#pragma once
// The engine's values and scene objects as the binding functions of this folder take them.
//
// Values (Vector2, Vector3, Vector4, Color, Rect, Bounds) are Lua tables with the metatable of
// their global class (fields x, y, z / x, y, z, w / r, g, b, a / x, y, width, height / center,
// size), made by SceneBindings.cpp's Lua part: `.new`, arithmetic and `==` live there. A plain
// table with the fields is accepted too.
//
// Scene-object arguments accept what a script naturally holds:
//   GameObjectArg   a GameObject, or any component (its object)
//   TransformArg    a Transform or RectTransform, or a GameObject (its transform)
//   ComponentArg    any component handle
// An optional form (std::optional<...>) also takes nil. A wrong type or a destroyed object is a
// Lua error naming the argument.
//
// Main thread only.

#include <lua5.3/lua.hpp>

#include "engine/base/Bounds.h"
#include "engine/base/Math.h"
#include "engine/lua/LuaStack.h"

namespace engine {
class Object;
class GameObject;
class Transform;
class Component;
}  // namespace engine

namespace host {

using Bounds = engine::Bounds;

struct GameObjectArg {
    engine::GameObject* object = nullptr;
};
struct TransformArg {
    engine::Transform* transform = nullptr;
};
struct ComponentArg {
    engine::Component* component = nullptr;
};
// A GameObject or a component: what GameObject.Destroy takes.
struct ObjectArg {
    engine::Object* object = nullptr;
};

namespace detail {
// Reads number fields `names` of the table at `index` into `out`; false unless all are numbers.
bool ReadFields(lua_State* L, int index, const char* const* names, float* out, int count);
// Pushes a new table with the fields and the metatable registered as `meta`.
void PushFields(lua_State* L, const char* meta, const char* const* names, const float* values,
                int count);
engine::GameObject* ToGameObject(lua_State* L, int index, bool* isHandle);
engine::Transform* ToTransform(lua_State* L, int index, bool* isHandle);
engine::Component* ToComponent(lua_State* L, int index, bool* isHandle);
// The scene object a handle (a GameObject or a component) names; nullptr when its object is
// gone. `isHandle` is false for any other value.
engine::GameObject* GameObjectOrGone(const engine::LuaValue& value, bool* isHandle);
// Pushes the class metatable kept under `meta` (nil when none).
void PushValueMeta(lua_State* L, const char* meta);
}  // namespace detail

}  // namespace host

namespace engine {

template <typename V, const char* const* Names, int N, const char* Meta, const char* What>
struct LuaFieldValue {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i) {
        V v;
        return lua_istable(L, i) &&
               host::detail::ReadFields(L, i, Names, reinterpret_cast<float*>(&v), N);
    }
    static V Get(lua_State* L, int i) {
        V v;
        if (!lua_istable(L, i) ||
            !host::detail::ReadFields(L, i, Names, reinterpret_cast<float*>(&v), N))
            detail::ThrowArgError(L, i, What);
        return v;
    }
    static void Push(lua_State* L, const V& v) {
        host::detail::PushFields(L, Meta, Names, reinterpret_cast<const float*>(&v), N);
    }
};

namespace valuenames {
inline constexpr const char* kXY[] = {"x", "y"};
inline constexpr const char* kXYZ[] = {"x", "y", "z"};
inline constexpr const char* kXYZW[] = {"x", "y", "z", "w"};
inline constexpr const char* kRGBA[] = {"r", "g", "b", "a"};
inline constexpr const char* kRect[] = {"x", "y", "width", "height"};
inline constexpr char kVector2Name[] = "Vector2";
inline constexpr char kVector3Name[] = "Vector3";
inline constexpr char kVector4Name[] = "Vector4";
inline constexpr char kColorName[] = "Color";
inline constexpr char kRectName[] = "Rect";
inline constexpr char kVector2Meta[] = "gamehost.Vector2";
inline constexpr char kVector3Meta[] = "gamehost.Vector3";
inline constexpr char kVector4Meta[] = "gamehost.Vector4";
inline constexpr char kColorMeta[] = "gamehost.Color";
inline constexpr char kRectMeta[] = "gamehost.Rect";
}  // namespace valuenames

template <>
struct LuaStack<Vector2> : LuaFieldValue<Vector2, valuenames::kXY, 2, valuenames::kVector2Meta,
                                         valuenames::kVector2Name> {};
template <>
struct LuaStack<Vector3> : LuaFieldValue<Vector3, valuenames::kXYZ, 3, valuenames::kVector3Meta,
                                         valuenames::kVector3Name> {};
template <>
struct LuaStack<Vector4> : LuaFieldValue<Vector4, valuenames::kXYZW, 4, valuenames::kVector4Meta,
                                         valuenames::kVector4Name> {};
template <>
struct LuaStack<Color>
    : LuaFieldValue<Color, valuenames::kRGBA, 4, valuenames::kColorMeta, valuenames::kColorName> {};
template <>
struct LuaStack<Rect>
    : LuaFieldValue<Rect, valuenames::kRect, 4, valuenames::kRectMeta, valuenames::kRectName> {};

template <>
struct LuaStack<host::Bounds> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i);
    static host::Bounds Get(lua_State* L, int i);
    static void Push(lua_State* L, const host::Bounds& v);
};

template <>
struct LuaStack<host::GameObjectArg> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i);
    static host::GameObjectArg Get(lua_State* L, int i);
    static void Push(lua_State* L, const host::GameObjectArg& v);
};
template <>
struct LuaStack<host::TransformArg> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i);
    static host::TransformArg Get(lua_State* L, int i);
    static void Push(lua_State* L, const host::TransformArg& v);
};
template <>
struct LuaStack<host::ComponentArg> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i);
    static host::ComponentArg Get(lua_State* L, int i);
    static void Push(lua_State* L, const host::ComponentArg& v);
};
template <>
struct LuaStack<host::ObjectArg> {
    static constexpr bool kIsValue = true;
    static bool Is(lua_State* L, int i);
    static host::ObjectArg Get(lua_State* L, int i);
};

}  // namespace engine
