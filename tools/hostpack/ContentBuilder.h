#pragma once
// ContentBuilder: builds a content set from an assets folder and a content description.
//
// Output folder layout:
//   StreamingAssets/           the packaged read-only content of an installed package
//     constRes.dat             package manifest (JSON array of the packaged bundles)
//     res.txt                  build stamp (17 digits)
//     resdata/xx/<md5>.abc     the packaged bundles
//   server/                    the content server's folder (hostdev content --root server)
//     <path>xx/<md5>.abc       every bundle, at its download URL path
//     <packages_path><name>    the upgrade packages
//   upgrade/                   what the upgrade packages unpack into the writable folder
//     res_crc.txt              standard manifest of every bundle
//     <version>.bytes          configuration script archive (with a [config] section)
//   version.json               the data of a "version" answer with status 4: the packages
//                              with their urlPath, path, name, size and CRC-32
//   .hostpack                  marks the folder as hostpack's own
//
// A bundle file is a 32-byte prefix and a zip archive whose entries are "Assets/" + the file's
// path under the assets folder; a script archive entry is "Assets/<scripts>/<bundle>.bytes"
// (little-endian, module names "a.b" for "a/b.lua"). The configuration archive is big-endian
// with entries named "Assets.Modular." + the module name.
//
// An output folder that exists must be empty or made by hostpack earlier; its outputs are then
// replaced. Failures are returned as a message; nothing throws.

#include <cstdint>
#include <string>
#include <vector>

#include "ContentDescription.h"

namespace hostpack {

struct BuildOptions {
    std::string assetsDir;
    std::string outDir;
    std::string domain;  // overrides the description's domain when not empty
    std::string stamp;   // overrides the description's stamp when not empty
};

struct BuiltFile {
    std::string name;  // bundle name or package file name
    std::string file;  // path under the output folder
    std::int64_t size = 0;
    std::int64_t crc = 0;
};

struct BuildResult {
    bool ok = false;
    std::string error;
    std::string stamp;
    std::vector<BuiltFile> bundles;
    std::vector<BuiltFile> packages;
    std::int64_t resCrc = 0;  // CRC-32 of res_crc.txt's text
};

BuildResult BuildContent(const ContentDescription& description, const BuildOptions& options);

}  // namespace hostpack
