/*
 * Keeps one process-wide table of component types, reachable by name or by C++ type, and does the
 * part of JSON field reading that needs no template. Register calls Add for an entry and then
 * fills in its factory, type test and setters; Find and NameOf read the table later. The Read
 * functions share one convention: true on success, or false with ctx.error saying what was
 * expected. Where a null is allowed it counts as success and is flagged through isNull, so callers
 * check that flag before using the id or name.
 */
#include "engine/scene/ComponentRegistry.h"

#include <unordered_map>

namespace engine {
namespace {

struct RegistryState {
    // The transparent std::less<> lets Find search with a string_view without building a string.
    std::map<std::string, ComponentType, std::less<>> types;  // nodes stay where they are
    // Holds one name per type: if a type is registered under two names, NameOf gives the later one
    // while Find still knows both.
    std::unordered_map<std::type_index, std::string> names;
};

// Built on the first call, so it exists however early a registration runs.
RegistryState& R() {
    static RegistryState state;
    return state;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ComponentType& ComponentRegistry::Add(const std::string& name, std::type_index type) {
    RegistryState& r = R();
    // Registering a name again reuses its node, so pointers from Find stay valid and see the new
    // contents. The setters of the earlier registration are dropped below.
    ComponentType& entry = r.types[name];
    entry.name = name;
    entry.fields.clear();
    r.names[type] = name;
    return entry;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    auto it = R().types.find(name);
    return it == R().types.end() ? nullptr : &it->second;
}

std::string ComponentRegistry::NameOf(const Component& component) {
    // typeid gives the dynamic type, so an unregistered class derived from a registered one yields
    // an empty string.
    auto it = R().names.find(std::type_index(typeid(component)));
    return it == R().names.end() ? std::string() : it->second;
}

// The names come out sorted, because the map is ordered.
std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& [name, type] : R().types)
        names.push_back(name);
    return names;
}

namespace detail {

bool ReadNumbers(const nlohmann::json& value, float* out, std::size_t count, FieldContext& ctx,
                 const char* what) {
    if (!value.is_array() || value.size() != count) {
        ctx.error = std::string("expected ") + what;
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) {
            ctx.error = std::string("expected ") + what + " of numbers";
            return false;
        }
        out[i] = value[i].get<float>();
    }
    return true;
}

bool ReadColor(const nlohmann::json& value, Color& out, FieldContext& ctx) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if ((text.size() == 7 || text.size() == 9) && text[0] == '#') {
            float channels[4] = {1, 1, 1, 1};
            bool ok = true;
            // "#FF8000" has (7 - 1) / 2 = 3 channels; i = 1 reads '8' and '0', giving 128 / 255,
            // about 0.5. Alpha keeps its initial 1 unless nine characters were given.
            for (std::size_t i = 0; i < (text.size() - 1) / 2; ++i) {
                const int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
                // The value computed from a bad digit is meaningless, but ok keeps it from
                // reaching out.
                if (hi < 0 || lo < 0) ok = false;
                channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = {channels[0], channels[1], channels[2], channels[3]};
                return true;
            }
        }
        ctx.error = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
        return false;
    }
    if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
        // Reading into a local array leaves out unchanged when an item is not a number.
        float channels[4] = {1, 1, 1, 1};
        if (!ReadNumbers(value, channels, value.size(), ctx, "[r, g, b, a]")) return false;
        out = {channels[0], channels[1], channels[2], channels[3]};
        return true;
    }
    ctx.error = "expected a colour [r, g, b] or [r, g, b, a]";
    return false;
}

bool ReadRefId(const nlohmann::json& value, std::string& id, std::string& component, bool& isNull,
               FieldContext& ctx) {
    isNull = value.is_null();
    if (isNull) return true;
    if (!value.is_object() || !value.contains("ref") || !value["ref"].is_string()) {
        ctx.error = "expected a reference {\"ref\": \"id\"}";
        return false;
    }
    id = value["ref"].get<std::string>();
    // Left untouched when the key is absent, so callers pass in an empty string and take empty to
    // mean that no type was named.
    if (value.contains("component")) {
        if (!value["component"].is_string()) {
            ctx.error = "\"component\" of a reference must be a type name";
            return false;
        }
        component = value["component"].get<std::string>();
    }
    return true;
}

Component* ResolveComponentRef(const std::string& id, const std::string& component,
                               FieldContext& ctx) {
    GameObject* object = ctx.FindObject(id);
    if (object == nullptr) {
        ctx.error = "no object with id '" + id + "'";
        return nullptr;
    }
    // Matches by registered name, derived types included; the caller still has to cast to the
    // field's own type.
    Component* found = object->GetComponent(component);
    if (found == nullptr) ctx.error = "'" + id + "' has no " + component + " component";
    return found;
}

bool ReadAssetName(const nlohmann::json& value, std::string& name, bool& isNull,
                   FieldContext& ctx) {
    isNull = value.is_null();
    if (isNull) return true;
    if (!value.is_object() || !value.contains("asset") || !value["asset"].is_string()) {
        ctx.error = "expected an asset {\"asset\": \"name\"}";
        return false;
    }
    name = value["asset"].get<std::string>();
    return true;
}

}  // namespace detail
}  // namespace engine
