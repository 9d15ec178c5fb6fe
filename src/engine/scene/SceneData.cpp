/*
 * Turns a JSON document into live scene objects, all or nothing. Build runs a Builder that first
 * creates the objects and components and then sets the component fields, so fields can refer to
 * anything in the document by id. The top-level objects stay inactive until Activate gives them
 * the flags from the document; on failure Build destroys them and reports one message. Instantiate
 * chains these steps for a template, and asset names in fields go through the one shared resolver.
 */
#include "engine/scene/SceneData.h"

#include <exception>
#include <initializer_list>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/World.h"

namespace engine {
namespace {

// Created on first use, so a resolver can be installed even during static initialisation. It
// starts out empty, which ResolveAsset treats as having no assets.
AssetResolver& Resolver() {
    static AssetResolver resolver;
    return resolver;
}

using nlohmann::json;

// Stops at the first key outside the list and hands it back for the error message; `unknown` is
// left alone on success. The node must be a JSON object, since key() throws for arrays, so callers
// test is_object() first.
bool OnlyKeys(const json& node, std::initializer_list<std::string_view> allowed,
              std::string& unknown) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        bool known = false;
        for (std::string_view key : allowed)
            known = known || it.key() == key;
        if (!known) {
            unknown = it.key();
            return false;
        }
    }
    return true;
}

// Holds the state of a single build and serves as the lookup context for field setters. It keeps
// plain pointers to the objects it makes and into the JSON document, so both must stay in place
// until Run returns.
class Builder final : public FieldContext {
public:
    explicit Builder(std::string what) : what_(std::move(what)) {}

    // Finds by the document's "id", not by object name. Returns nullptr for an unknown id, leaving
    // the setter to decide whether that is an error.
    GameObject* FindObject(std::string_view id) const override {
        auto it = objects_.find(std::string(id));
        return it == objects_.end() ? nullptr : it->second;
    }
    Component* FindComponent(std::string_view id) const override {
        auto it = components_.find(std::string(id));
        return it == components_.end() ? nullptr : it->second;
    }
    std::shared_ptr<const Asset> FindAsset(std::string_view name, AssetType type) const override {
        return SceneData::ResolveAsset(name, type);
    }

    // Appends to `out` as it goes, so after a failure `out` may list some roots already; Build
    // clears it.
    bool Run(const json& document, BuiltObjects& out) {
        if (!document.is_object() || !document.contains("objects") ||
            !document["objects"].is_array()) {
            return Fail("", "the document needs an \"objects\" array");
        }
        for (const json& node : document["objects"]) {
            GameObject* root = nullptr;
            bool active = true;
            if (!BuildObject(node, nullptr, "", root, active)) return false;
            // roots and active grow together: Activate pairs them by index.
            out.roots.emplace_back(root);
            out.active.push_back(active);
        }
        // Setters wait until the whole tree exists, so a field in the first object can name an id
        // that is declared in the last one.
        for (const Pending& pending : pending_) {
            if (!ApplyFields(pending)) return false;
        }
        return true;
    }

    const std::string& message() const { return message_; }
    const std::vector<GameObject*>& created() const { return created_; }

private:
    struct Pending {
        Component* component;
        const ComponentType* type;
        const json* fields;
        std::string path;
    };

    // Returns false so that callers can write `return Fail(...)`. With what_ "template 'Door'" and
    // path "Panel/Knob" the message starts "template 'Door': object 'Panel/Knob': ".
    bool Fail(const std::string& path, const std::string& text) {
        message_ = what_ + ": " + (path.empty() ? "" : "object '" + path + "': ") + text;
        return false;
    }

    bool ReadVector(const json& node, const char* key, float* out, std::size_t count,
                    const std::string& path, const char* section) {
        // An omitted key counts as success and leaves `out` untouched; callers pass in the current
        // values, so these act as the defaults.
        if (!node.contains(key)) return true;
        FieldContext& ctx = *this;
        if (!detail::ReadNumbers(node[key], out, count, ctx, count == 2 ? "[x, y]" : "[x, y, z]")) {
            return Fail(path, std::string(section) + " " + key + ": " + error);
        }
        return true;
    }

    // Builds one object, then its components, then its children by recursion. `path` joins the
    // names from the root, as in "Panel/Knob", and serves error messages only; names need not be
    // unique. `active` reports the document's flag, which matters to the caller only for a root,
    // because a child has it applied here.
    bool BuildObject(const json& node, Transform* parent, const std::string& parentPath,
                     GameObject*& out, bool& active) {
        if (!node.is_object()) return Fail(parentPath, "an object entry must be a JSON object");
        if (!node.contains("name") || !node["name"].is_string()) {
            return Fail(parentPath, "an object needs a \"name\" string");
        }
        const std::string name = node["name"].get<std::string>();
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        std::string unknown;
        if (!OnlyKeys(node,
                      {"name", "id", "tag", "active", "transform", "rectTransform", "components",
                       "children"},
                      unknown)) {
            return Fail(path, "unknown key '" + unknown + "'");
        }
        active = true;
        if (node.contains("active")) {
            if (!node["active"].is_boolean()) return Fail(path, "\"active\" must be true or false");
            active = node["active"].get<bool>();
        }

        GameObject* go = GameObject::Create(name);
        if (parent == nullptr) {
            go->SetActive(false);  // built inactive; Activate gives it the document's flag
            // Recorded before any later step can fail, so Build can find and remove a half-built
            // tree.
            created_.push_back(go);
        } else {
            // Attached below the inactive root before its components are added, so an active child
            // does not wake up during the build.
            go->transform()->SetParent(parent, false);
            go->SetActive(active);
        }
        out = go;

        if (node.contains("id")) {
            if (!node["id"].is_string()) return Fail(path, "\"id\" must be a string");
            if (!Remember(node["id"].get<std::string>(), go, nullptr, path)) return false;
        }
        if (node.contains("tag")) {
            if (!node["tag"].is_string()) return Fail(path, "\"tag\" must be a string");
            go->SetTag(node["tag"].get<std::string>());
        }
        if (node.contains("transform")) {
            const json& t = node["transform"];
            if (!t.is_object() || !OnlyKeys(t, {"position", "rotation", "scale"}, unknown)) {
                return Fail(path, t.is_object() ? "transform: unknown key '" + unknown + "'"
                                                : "\"transform\" must be an object");
            }
            // Starting from the current values means that a block with only "scale" keeps position
            // and rotation. All three are read before the first is set.
            Vector3 position = go->transform()->localPosition();
            Vector3 rotation = go->transform()->localEulerAngles();
            Vector3 scale = go->transform()->localScale();
            if (!ReadVector(t, "position", &position.x, 3, path, "transform") ||
                !ReadVector(t, "rotation", &rotation.x, 3, path, "transform") ||
                !ReadVector(t, "scale", &scale.x, 3, path, "transform")) {
                return false;
            }
            go->transform()->SetLocalPosition(position);
            go->transform()->SetLocalEulerAngles(rotation);
            go->transform()->SetLocalScale(scale);
        }
        if (node.contains("rectTransform")) {
            const json& r = node["rectTransform"];
            if (!r.is_object() ||
                !OnlyKeys(r, {"anchoredPosition", "sizeDelta", "anchorMin", "anchorMax", "pivot"},
                          unknown)) {
                return Fail(path, r.is_object() ? "rectTransform: unknown key '" + unknown + "'"
                                                : "\"rectTransform\" must be an object");
            }
            // Runs before the components and children are built, so both meet the object with its
            // rectangle already in place.
            RectTransform* rect = go->EnsureRectTransform();
            Vector2 anchorMin = rect->anchorMin(), anchorMax = rect->anchorMax();
            Vector2 pivot = rect->pivot(), size = rect->sizeDelta();
            Vector2 position = rect->anchoredPosition();
            if (!ReadVector(r, "anchorMin", &anchorMin.x, 2, path, "rectTransform") ||
                !ReadVector(r, "anchorMax", &anchorMax.x, 2, path, "rectTransform") ||
                !ReadVector(r, "pivot", &pivot.x, 2, path, "rectTransform") ||
                !ReadVector(r, "sizeDelta", &size.x, 2, path, "rectTransform") ||
                !ReadVector(r, "anchoredPosition", &position.x, 2, path, "rectTransform")) {
                return false;
            }
            // Each of these setters stores one value and derives nothing from the others, so their
            // order does not matter.
            rect->SetAnchorMin(anchorMin);
            rect->SetAnchorMax(anchorMax);
            rect->SetPivot(pivot);
            rect->SetSizeDelta(size);
            rect->SetAnchoredPosition(position);
        }
        if (node.contains("components")) {
            if (!node["components"].is_array())
                return Fail(path, "\"components\" must be an array");
            for (const json& entry : node["components"]) {
                if (!BuildComponent(entry, go, path)) return false;
            }
        }
        if (node.contains("children")) {
            if (!node["children"].is_array()) return Fail(path, "\"children\" must be an array");
            for (const json& child : node["children"]) {
                GameObject* built = nullptr;
                // Required by the signature but not used afterwards: the call has already applied
                // the flag to the child.
                bool childActive = true;
                if (!BuildObject(child, go->transform(), path, built, childActive)) return false;
            }
        }
        return true;
    }

    bool BuildComponent(const json& entry, GameObject* go, const std::string& path) {
        std::string unknown;
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
            return Fail(path, "a component entry needs a \"type\" string");
        }
        const std::string typeName = entry["type"].get<std::string>();
        if (!OnlyKeys(entry, {"type", "id", "enabled", "fields"}, unknown)) {
            return Fail(path, "component " + typeName + ": unknown key '" + unknown + "'");
        }
        const ComponentType* type = ComponentRegistry::Find(typeName);
        if (type == nullptr) {
            return Fail(path, "'" + typeName + "' is not a registered component type");
        }
        Component* component = type->create(*go);
        if (component == nullptr) return Fail(path, "component " + typeName + " was not created");
        if (entry.contains("id")) {
            if (!entry["id"].is_string()) return Fail(path, "component id must be a string");
            // The id is registered now, ahead of any field setter, so other components can refer
            // to this one.
            if (!Remember(entry["id"].get<std::string>(), nullptr, component, path)) return false;
        }
        if (entry.contains("enabled")) {
            if (!entry["enabled"].is_boolean()) {
                return Fail(path, "component " + typeName + ": \"enabled\" must be true or false");
            }
            component->SetEnabled(entry["enabled"].get<bool>());
        }
        if (entry.contains("fields")) {
            if (!entry["fields"].is_object()) {
                return Fail(path, "component " + typeName + ": \"fields\" must be an object");
            }
            // Stores the address of the JSON node, not a copy. Unknown field names are therefore
            // reported only in the second pass, after the whole tree has been built.
            pending_.push_back({component, type, &entry["fields"], path});
        }
        return true;
    }

    // Callers pass either an object or a component and null for the other. Both kinds share one
    // set of ids: an object and a component cannot both be "door", even though the lookups are
    // separate.
    bool Remember(const std::string& id, GameObject* object, Component* component,
                  const std::string& path) {
        if (objects_.count(id) != 0 || components_.count(id) != 0) {
            return Fail(path, "the id '" + id + "' is used twice");
        }
        if (object != nullptr) objects_[id] = object;
        if (component != nullptr) components_[id] = component;
        return true;
    }

    // Sets the fields of one component and stops at the first failure. nlohmann::json keeps object
    // keys sorted, so the setters run in key order, not in the order written: "alpha" is set
    // before "beta" wherever it stands. A setter should not count on another field having been set
    // first.
    bool ApplyFields(const Pending& pending) {
        for (auto it = pending.fields->begin(); it != pending.fields->end(); ++it) {
            auto setter = pending.type->fields.find(it.key());
            if (setter == pending.type->fields.end()) {
                return Fail(pending.path, "component " + pending.type->name + ": unknown field '" +
                                              it.key() + "'");
            }
            // Setters share this text through the context; without the reset, a setter that fails
            // without a message would be reported with an older one.
            error.clear();
            bool ok = false;
            try {
                ok = setter->second(*pending.component, it.value(), *this);
            } catch (const std::exception& e) {
                // A throwing setter becomes an ordinary failure here, which adds the object path,
                // component and field that the exception text lacks.
                error = e.what();
            }
            if (!ok) {
                return Fail(pending.path, "component " + pending.type->name + ": field '" +
                                              it.key() + "': " + error);
            }
        }
        return true;
    }

    std::string what_;
    std::string message_;
    std::unordered_map<std::string, GameObject*> objects_;
    std::unordered_map<std::string, Component*> components_;
    std::vector<Pending> pending_;
    // Top-level objects only; destroying one takes its children along.
    std::vector<GameObject*> created_;
};

}  // namespace

// Replaces the resolver for all later lookups; an empty one makes every lookup return nullptr.
void SceneData::SetAssetResolver(AssetResolver resolver) {
    Resolver() = std::move(resolver);
}

// Returns nullptr when there is no resolver, when it finds nothing, when it throws, or when the
// asset has another type. Only the exceptions are logged here, so for the rest the caller has to
// report the missing asset.
std::shared_ptr<const Asset> SceneData::ResolveAsset(std::string_view name, AssetType type) {
    const AssetResolver& resolver = Resolver();
    if (!resolver) return nullptr;
    try {
        auto asset = resolver(name, type);
        // Guards callers that cast the result according to the type they asked for.
        if (asset && asset->type() != type) return nullptr;
        return asset;
    } catch (const std::exception& e) {
        Log::Error("asset resolver failed for '" + std::string(name) + "': " + e.what());
    } catch (...) {
        Log::Error("asset resolver failed for '" + std::string(name) + "'");
    }
    return nullptr;
}

// On success `out` holds inactive roots, and the caller must either Activate or destroy them. On
// failure `out` is emptied, and `error` receives the same message that is logged. Run appends, so
// pass an empty `out`.
bool SceneData::Build(const nlohmann::json& document, const std::string& what, BuiltObjects& out,
                      std::string& error) {
    Builder builder(what);
    bool ok = false;
    std::string message;
    try {
        ok = builder.Run(document, out);
        message = builder.message();
    } catch (const std::exception& e) {
        // An exception that escapes Run leaves the builder's own message unset, so the text is
        // made here.
        message = what + ": " + e.what();
    }
    if (ok) return true;
    // Nothing was awoken (every root is still inactive), so removing runs no callback.
    for (GameObject* root : builder.created())
        Object::DestroyImmediate(root);
    out = {};
    error = message;
    Log::Error(message);
    return false;
}

// Wakes the roots in document order. Callbacks run by one root may destroy a later one, so each
// reference is checked only when its turn comes. A root whose flag is false stays inactive.
void SceneData::Activate(const BuiltObjects& built) {
    for (std::size_t i = 0; i < built.roots.size(); ++i) {
        if (GameObject* root = built.roots[i].get()) root->SetActive(built.active[i]);
    }
}

GameObject* SceneData::Instantiate(const TemplateAsset& asset, Transform* parent) {
    const std::string what = "template '" + asset.name() + "'";
    BuiltObjects built;
    std::string error;
    if (!Build(asset.document, what, built, error)) return nullptr;
    // Build has succeeded by now, so the surplus roots exist and have to be destroyed here. An
    // empty "objects" array also ends up in this branch, with nothing to destroy.
    if (built.roots.size() != 1) {
        Log::Error(what + ": a template needs exactly one top-level object, it has " +
                   std::to_string(built.roots.size()));
        for (auto& root : built.roots)
            Object::DestroyImmediate(root.get());
        return nullptr;
    }
    // Held as a weak reference because Activate can run callbacks that destroy the object.
    Ref<GameObject> root = built.roots.front();
    root->SetName(asset.name() + "(Clone)");
    // Name and parent are set before Activate, so Awake already sees both. With a null or
    // destroyed parent the copy stays at the top level.
    if (parent != nullptr && parent->alive()) root->transform()->SetParent(parent, false);
    Activate(built);
    return root.get();  // null when its own Awake destroyed it
}

GameObject* SceneData::Instantiate(const std::shared_ptr<const TemplateAsset>& asset,
                                   Transform* parent) {
    if (!asset) {
        Log::Error("Instantiate: the template is null");
        return nullptr;
    }
    return Instantiate(*asset, parent);
}

}  // namespace engine
