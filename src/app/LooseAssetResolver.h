#pragma once
// The asset resolver of a desktop run before the host's bundle loading takes over: object
// templates as loose JSON files, <data folder>/Templates/<name>.json. Other asset types and
// missing or damaged files resolve to nothing (a damaged file is logged).

#include <string>

#include "engine/asset/Asset.h"

namespace gamehost {

engine::AssetResolver MakeLooseAssetResolver(const std::string& dataPath);

}  // namespace gamehost
