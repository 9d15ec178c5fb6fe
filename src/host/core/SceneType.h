#pragma once
// SceneType: which kind of script-driven scene a StartScene component runs in. Its name is the
// one argument of the script functions "main" and "loadingScene".

#include <string>

namespace host {

enum class SceneType { UPGRADE = 0, LOADING = 1, LOGIN = 2, MAIN = 3, GAME = 4 };

// "UPGRADE", "LOADING", "LOGIN", "MAIN" or "GAME"; "" for a value outside the enumeration.
inline std::string SceneTypeName(SceneType type) {
    switch (type) {
        case SceneType::UPGRADE:
            return "UPGRADE";
        case SceneType::LOADING:
            return "LOADING";
        case SceneType::LOGIN:
            return "LOGIN";
        case SceneType::MAIN:
            return "MAIN";
        case SceneType::GAME:
            return "GAME";
    }
    return {};
}

}  // namespace host
