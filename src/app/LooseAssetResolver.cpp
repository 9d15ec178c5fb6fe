/*
 * Builds a callback that reads a template's JSON file from disk at each request and answers null
 * for whatever it cannot deliver.
 */
#include "LooseAssetResolver.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace gamehost {

engine::AssetResolver MakeLooseAssetResolver(const std::string& dataPath) {
    // The folder is captured by value because the callback outlives this call.
    return [dataPath](std::string_view name,
                      engine::AssetType type) -> std::shared_ptr<const engine::Asset> {
        if (type != engine::AssetType::Template) return nullptr;
        // Names are file names, never paths: nothing outside the Templates folder is read.
        if (name.empty() || name.find('/') != std::string_view::npos ||
            name.find('\\') != std::string_view::npos || name == "." || name == "..") {
            return nullptr;
        }
        // The data folder must end with a slash: "/p/Assets/" and "Box" give
        // /p/Assets/Templates/Box.json.
        const std::string path = dataPath + "Templates/" + std::string(name) + ".json";
        std::ifstream in(path, std::ios::binary);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        // Parsing throws on malformed text, an empty file included; the catch turns that into a
        // log line and a null result.
        try {
            return std::make_shared<engine::TemplateAsset>(std::string(name),
                                                           nlohmann::json::parse(text.str()));
        } catch (const std::exception& e) {
            engine::Log::Error("template " + path + " is damaged: " + e.what());
            return nullptr;
        }
    };
}

}  // namespace gamehost
