#pragma once
// The component registry: type name -> factory and field setters. Scene and template documents
// create their components through it (see SceneData.h for the document format), and
// GameObject::AddComponent(typeName) creates components by name at run time.
//
//   ComponentRegistry::Register<Text>("Text")
//       .Field("text", &Text::SetText)        // a setter taking the value
//       .Field("fontSize", &Text::fontSize);  // or a public data member
//
// Field values are read from JSON by FieldReader<V>: bool, integers, floats, enums (as
// numbers), std::string, Vector2/3/4 and Rect ([x, y, ...]), Color ([r, g, b(, a)] in 0..1 or
// "#RRGGBB(AA)"), Ref<GameObject> and Ref<SomeComponent> ({"ref": "id"} naming an object or
// component of the same document, optionally with "component": "TypeName"), assets
// (std::shared_ptr<const Sprite> and the other asset types: {"asset": "name"}), std::vector of
// any of these (a JSON array), and null for references and assets. A value of the wrong kind
// fails with a message naming what was expected.
//
// NOT thread safe: register at start-up on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/asset/Asset.h"
#include "engine/base/Math.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"

namespace engine {

// What a field reader may look up while a document is built.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    // Objects and components of the document by their "id"; nullptr when unknown.
    virtual GameObject* FindObject(std::string_view id) const = 0;
    virtual Component* FindComponent(std::string_view id) const = 0;
    // Through the installed asset resolver; nullptr when missing.
    virtual std::shared_ptr<const Asset> FindAsset(std::string_view name, AssetType type) const = 0;
    // Set by a reader that fails: what was wrong with the value.
    std::string error;
};

template <typename T>
struct AssetTypeOf;
template <>
struct AssetTypeOf<TemplateAsset> {
    static constexpr AssetType value = AssetType::Template;
};
template <>
struct AssetTypeOf<Texture2D> {
    static constexpr AssetType value = AssetType::Texture;
};
template <>
struct AssetTypeOf<Sprite> {
    static constexpr AssetType value = AssetType::Sprite;
};
template <>
struct AssetTypeOf<AudioClip> {
    static constexpr AssetType value = AssetType::AudioClip;
};
template <>
struct AssetTypeOf<TextAsset> {
    static constexpr AssetType value = AssetType::Text;
};
template <>
struct AssetTypeOf<AnimationClip> {
    static constexpr AssetType value = AssetType::AnimationClip;
};
template <>
struct AssetTypeOf<FontAsset> {
    static constexpr AssetType value = AssetType::Font;
};
template <>
struct AssetTypeOf<ModelAsset> {
    static constexpr AssetType value = AssetType::Model;
};
template <>
struct AssetTypeOf<SceneAsset> {
    static constexpr AssetType value = AssetType::Scene;
};

namespace detail {
bool ReadNumbers(const nlohmann::json& value, float* out, std::size_t count, FieldContext& ctx,
                 const char* what);
bool ReadColor(const nlohmann::json& value, Color& out, FieldContext& ctx);
// The "ref" of a reference object, or false with an error; `isNull` for a JSON null.
bool ReadRefId(const nlohmann::json& value, std::string& id, std::string& component, bool& isNull,
               FieldContext& ctx);
Component* ResolveComponentRef(const std::string& id, const std::string& component,
                               FieldContext& ctx);
bool ReadAssetName(const nlohmann::json& value, std::string& name, bool& isNull, FieldContext& ctx);
}  // namespace detail

template <typename V, typename Enable = void>
struct FieldReader;  // no reader for this type: add a specialisation

template <>
struct FieldReader<bool> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, bool& out) {
        if (!value.is_boolean()) return ctx.error = "expected true or false", false;
        out = value.get<bool>();
        return true;
    }
};

template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, V& out) {
        if (value.is_number_integer()) {
            out = static_cast<V>(value.get<long long>());
            return true;
        }
        if (value.is_number_float()) {
            const double d = value.get<double>();
            if (d == static_cast<double>(static_cast<long long>(d))) {
                out = static_cast<V>(d);
                return true;
            }
        }
        ctx.error = "expected an integer";
        return false;
    }
};

template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, V& out) {
        if (!value.is_number()) return ctx.error = "expected a number", false;
        out = value.get<V>();
        return true;
    }
};

template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_enum_v<V>>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, V& out) {
        if (!value.is_number_integer()) return ctx.error = "expected an enumeration number", false;
        out = static_cast<V>(value.get<long long>());
        return true;
    }
};

template <>
struct FieldReader<std::string> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, std::string& out) {
        if (!value.is_string()) return ctx.error = "expected a string", false;
        out = value.get<std::string>();
        return true;
    }
};

template <>
struct FieldReader<Vector2> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Vector2& out) {
        return detail::ReadNumbers(value, &out.x, 2, ctx, "[x, y]");
    }
};
template <>
struct FieldReader<Vector3> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Vector3& out) {
        return detail::ReadNumbers(value, &out.x, 3, ctx, "[x, y, z]");
    }
};
template <>
struct FieldReader<Vector4> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Vector4& out) {
        return detail::ReadNumbers(value, &out.x, 4, ctx, "[x, y, z, w]");
    }
};
template <>
struct FieldReader<Rect> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Rect& out) {
        return detail::ReadNumbers(value, &out.x, 4, ctx, "[x, y, width, height]");
    }
};
template <>
struct FieldReader<Color> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Color& out) {
        return detail::ReadColor(value, out, ctx);
    }
};

template <>
struct FieldReader<Ref<GameObject>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Ref<GameObject>& out) {
        std::string id, component;
        bool isNull = false;
        if (!detail::ReadRefId(value, id, component, isNull, ctx)) return false;
        if (isNull) return out = nullptr, true;
        GameObject* object = ctx.FindObject(id);
        if (object == nullptr) {
            if (Component* c = ctx.FindComponent(id)) object = c->gameObject();
        }
        if (object == nullptr) return ctx.error = "no object with id '" + id + "'", false;
        out = object;
        return true;
    }
};

template <typename T>
struct FieldReader<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, Ref<T>& out) {
        std::string id, component;
        bool isNull = false;
        if (!detail::ReadRefId(value, id, component, isNull, ctx)) return false;
        if (isNull) return out = nullptr, true;
        T* typed = nullptr;
        if (!component.empty()) {
            typed = dynamic_cast<T*>(detail::ResolveComponentRef(id, component, ctx));
        } else if (Component* c = ctx.FindComponent(id)) {
            typed = dynamic_cast<T*>(c);
        } else if (GameObject* object = ctx.FindObject(id)) {
            typed = object->GetComponent<T>();
        }
        if (typed == nullptr) {
            if (ctx.error.empty())
                ctx.error = "'" + id + "' names no component of the field's type";
            return false;
        }
        out = typed;
        return true;
    }
};

template <typename A>
struct FieldReader<std::shared_ptr<const A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx,
                     std::shared_ptr<const A>& out) {
        std::string name;
        bool isNull = false;
        if (!detail::ReadAssetName(value, name, isNull, ctx)) return false;
        if (isNull) return out = nullptr, true;
        auto asset = std::dynamic_pointer_cast<const A>(ctx.FindAsset(name, AssetTypeOf<A>::value));
        if (!asset) return ctx.error = "missing asset '" + name + "'", false;
        out = std::move(asset);
        return true;
    }
};

template <typename V>
struct FieldReader<std::vector<V>> {
    static bool Read(const nlohmann::json& value, FieldContext& ctx, std::vector<V>& out) {
        if (!value.is_array()) return ctx.error = "expected an array", false;
        std::vector<V> items;
        for (std::size_t i = 0; i < value.size(); ++i) {
            V item{};
            if (!FieldReader<V>::Read(value[i], ctx, item)) {
                ctx.error = "item " + std::to_string(i) + ": " + ctx.error;
                return false;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }
};

// Sets one field from a JSON value; false (with ctx.error set) when the value does not fit.
using FieldSetter =
    std::function<bool(Component& component, const nlohmann::json& value, FieldContext& ctx)>;

struct ComponentType {
    std::string name;
    std::function<Component*(GameObject&)> create;
    std::function<bool(const Component&)> is;  // the component is of this type (or derived)
    std::map<std::string, FieldSetter, std::less<>> fields;
};

template <typename T>
class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentType& type) : type_(&type) {}

    template <typename V, typename B>
    requires std::is_base_of_v<B, T> ComponentTypeBuilder& Field(std::string name, V B::*member) {
        type_->fields[std::move(name)] = [member](Component& c, const nlohmann::json& value,
                                                  FieldContext& ctx) {
            return FieldReader<V>::Read(value, ctx, static_cast<T&>(c).*member);
        };
        return *this;
    }

    template <typename V, typename B>
    requires std::is_base_of_v<B, T> ComponentTypeBuilder& Field(std::string name,
                                                                 void (B::*setter)(V)) {
        using Value = std::remove_cvref_t<V>;
        type_->fields[std::move(name)] = [setter](Component& c, const nlohmann::json& value,
                                                  FieldContext& ctx) {
            Value read{};
            if (!FieldReader<Value>::Read(value, ctx, read)) return false;
            (static_cast<T&>(c).*setter)(std::move(read));
            return true;
        };
        return *this;
    }

    // A hand-written setter for values no reader covers.
    ComponentTypeBuilder& Field(std::string name,
                                std::function<bool(T&, const nlohmann::json&, FieldContext&)> set) {
        type_->fields[std::move(name)] =
            [set = std::move(set)](Component& c, const nlohmann::json& value, FieldContext& ctx) {
                return set(static_cast<T&>(c), value, ctx);
            };
        return *this;
    }

private:
    ComponentType* type_;
};

class ComponentRegistry {
public:
    // Registers (or replaces) the type under `name`; chain Field calls on the result.
    template <typename T>
    static ComponentTypeBuilder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "Register needs a Component type");
        ComponentType& type = Add(name, typeid(T));
        type.create = [](GameObject& object) -> Component* { return object.AddComponent<T>(); };
        type.is = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        return ComponentTypeBuilder<T>(type);
    }

    // nullptr when the name is not registered.
    static const ComponentType* Find(std::string_view name);
    // The registered name of the component's exact type; empty when not registered.
    static std::string NameOf(const Component& component);
    static std::vector<std::string> Names();

private:
    static ComponentType& Add(const std::string& name, std::type_index type);
};

}  // namespace engine
