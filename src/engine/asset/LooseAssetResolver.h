#pragma once
// The asset resolver of a project of plain files (the loose-file run mode): assets named in
// scene and template documents are read from the data folder, with nothing built first.
//
//   templates            a file name: <data>/Templates/<name>.json
//   textures, sprites,   a path below the data folder, with its extension
//   fonts, audio clips   ("UI/button.png", "Fonts/title.ttf", "Audio/click.wav"), decoded by
//                        extension (AssetDecoder.h); a sprite is the whole texture, with the
//                        pivot, pixels per unit and nine-slice borders of an optional
//                        "<file>.sprite.json" beside it:
//                        {"border": [left, bottom, right, top], "pivot": [x, y],
//                         "pixelsPerUnit": 100}
// Other asset types can be added with AddDecoder (say, a new audio format).
//
// Paths never leave the data folder: absolute paths, ".." and backslashes resolve to nothing.
// Missing files resolve to nothing; damaged ones too, with an error in the log. Loaded assets
// are kept by path, so every reference shares one object.
//
// The resolver is called on the main thread (scene building).

#include <functional>
#include <string>
#include <string_view>

#include "engine/asset/Asset.h"
#include "engine/asset/AssetDecoder.h"

namespace engine {

// Decodes the bytes of a loose file into an asset of its type.
using LooseDecoder = std::function<Decoded<Asset>(std::string_view path, std::string_view bytes)>;

// Replaces how loose files of one asset type are decoded (the default: DecodeAsset by
// extension). For all resolvers made afterwards. Main thread only.
void AddLooseDecoder(AssetType type, LooseDecoder decoder);

AssetResolver MakeLooseAssetResolver(const std::string& dataPath);

}  // namespace engine
