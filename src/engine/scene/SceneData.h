#pragma once
// SceneData: builds scene objects from scene and template documents.
//
// Document format (JSON; scenes and object templates alike):
//   {
//     "objects": [                        // top-level objects; a template has exactly one
//       {
//         "name": "Canvas",               // required
//         "id": "canvas",                 // optional, unique in the document: target of refs
//         "tag": "UI",                    // optional
//         "active": true,                 // optional, default true
//         "transform": {"position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]},
//         "rectTransform": {"anchoredPosition": [0, 0], "sizeDelta": [750, 1334],
//                           "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
//                           "pivot": [0.5, 0.5]},   // makes the transform a RectTransform
//         "components": [
//           {"type": "Text", "id": "title", "enabled": true,
//            "fields": {"text": "hello", "color": "#FFFFFFFF", "fontSize": 30,
//                       "target": {"ref": "canvas"},                        // an object
//                       "label": {"ref": "canvas", "component": "Text"},   // a component
//                       "sprite": {"asset": "bg_main"}}}                   // an asset
//         ],
//         "children": [ { ...objects... } ]
//       }
//     ]
//   }
// Every key of transform, rectTransform, fields and the entries is optional except "name" and
// "type". Component types and field names are those of the ComponentRegistry; field values are
// read as ComponentRegistry.h describes. Assets are found by name through the asset resolver
// installed with SetAssetResolver.
//
// A document is built in three steps: every object and component is created while the
// top-level objects are still inactive, the fields are set (so references may point forward),
// and then each top-level object takes the active flag the document gives it, which runs Awake
// and OnEnable. Any error (damaged document, unknown key, component type or field, a value of
// the wrong kind, a missing asset, a dangling reference) is logged with the document's name and
// the object's path; the objects built so far are removed again without any callback and the
// build fails.
//
// NOT thread safe: main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/asset/Asset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Ref.h"

namespace engine {

// Objects of a document that are built but not activated yet.
struct BuiltObjects {
    std::vector<Ref<GameObject>> roots;
    std::vector<bool> active;  // the document's active flag of each root
};

class SceneData {
public:
    // Installs the resolver for {"asset": name} values; an empty one makes every asset missing.
    static void SetAssetResolver(AssetResolver resolver);
    // nullptr when no resolver is installed, the asset is unknown, or the resolver throws.
    static std::shared_ptr<const Asset> ResolveAsset(std::string_view name, AssetType type);

    // Builds the template's object, names it after the template with the suffix "(Clone)",
    // places it under `parent` (keeping its local values) and activates it. Returns nullptr
    // (error logged) when the template is null or cannot be built.
    static GameObject* Instantiate(const TemplateAsset& asset, Transform* parent = nullptr);
    static GameObject* Instantiate(const std::shared_ptr<const TemplateAsset>& asset,
                                   Transform* parent = nullptr);

    // Builds every top-level object of a document, inactive, with fields set. `what` names the
    // document in error messages ("scene 'LoginScene'"). False (error logged, nothing left
    // behind) on any error; `error` receives the message.
    static bool Build(const nlohmann::json& document, const std::string& what, BuiltObjects& out,
                      std::string& error);
    // Gives each built root the active flag of its document (Awake and OnEnable run).
    static void Activate(const BuiltObjects& built);
};

}  // namespace engine
