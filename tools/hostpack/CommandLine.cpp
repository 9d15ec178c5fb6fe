/*
 * Turns the arguments of hostpack into one content build and reports the outcome. The arguments
 * are read into build options and the path of a description; the description is then loaded and
 * passed with the options to the builder, whose result is printed line by line. Normal output and
 * errors go to the two streams the caller passes in, and the returned number is the exit status.
 * Usage is checked completely before any file is read, so status 2 means that nothing was built.
 */
#include "CommandLine.h"

#include <ostream>

#include "ContentBuilder.h"
#include "ContentDescription.h"

namespace hostpack {

// The text is a string literal, so the returned pointer stays valid for the whole run and must not
// be freed.
const char* HelpText() {
    return R"(hostpack: the content build of the game host.

Usage:
  hostpack build --assets DIR --desc FILE --out DIR [--domain URL] [--stamp DIGITS]
  hostpack --help

  --assets DIR    the folder of assets and Lua files that the description names
  --desc FILE     the content description (TOML, see below)
  --out DIR       where the content set goes; created when missing. An existing folder must
                  be empty or made by an earlier hostpack run (its outputs are replaced)
  --domain URL    the content server's base URL (overrides "domain" of the description)
  --stamp DIGITS  the package build stamp, 17 digits yyyyMMddHHmmssfff (overrides "stamp";
                  default: the build time)

Output:
  OUT/StreamingAssets/   constRes.dat, res.txt and resdata/ with the packaged bundles
  OUT/server/            the content server's folder: every bundle at PATH + its file name,
                         the upgrade packages at PACKAGES_PATH + their names
  OUT/upgrade/           what the packages unpack into the writable folder: res_crc.txt and
                         the configuration archive <version>.bytes
  OUT/version.json       the data of a version answer (status 4) listing the packages with
                         urlPath, path, name, size and crc

Description:
  stamp = "20240601120000000"        optional
  domain = "http://127.0.0.1:8000/"  base URL of the content server
  path = "resdata/"                  URL path of the bundles (default "resdata/")
  packages_path = "packages/"        URL path of the packages (default "packages/")
  issue = 1                          IssueVer of the bundles, resVer of the answer
  client_version = "1.0.0"

  [[bundle]]
  name = "platform/res/view/base_res.ab"  relative, ends with ".ab"
  files = ["res/ui", "res/a.png"]         files or folders under --assets
  scripts = "lua"                         optional: Lua files packed into the bundle
  packaged = true                         also shipped in StreamingAssets (default true)

  [config]                                optional: the configuration script archive
  version = 3                             the database version (file "3.bytes")
  scripts = "config"                      folder of Lua files under --assets

  [[package]]                             an upgrade package
  name = "res_1.zip"
  manifest = true                         holds res_crc.txt (default true)
  config = true                           holds the configuration archive (default: [config])
  files = []                              further files under --assets, kept at their paths
  check = true                            holds db_crc.txt over its other files (default true)
  isCfg = 0                               carried into the version answer

Exit status: 0 built, 1 the build failed, 2 wrong usage.
)";
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "hostpack: missing command (try hostpack --help)\n";
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << HelpText();
        return 0;
    }
    if (args[0] != "build") {
        err << "hostpack: unknown command \"" << args[0] << "\" (try hostpack --help)\n";
        return 2;
    }
    BuildOptions options;
    std::string descFile;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each known option selects the string that its value goes into, and the shared code after
        // the chain checks and stores the value. An option given twice keeps its last value.
        std::string* target = nullptr;
        if (arg == "--assets")
            target = &options.assetsDir;
        else if (arg == "--desc")
            target = &descFile;
        else if (arg == "--out")
            target = &options.outDir;
        else if (arg == "--domain")
            target = &options.domain;
        else if (arg == "--stamp")
            target = &options.stamp;
        else if (arg == "--help") {
            // Help is given as soon as the option is reached, so arguments before it must already
            // have been valid while those after it are not looked at.
            out << HelpText();
            return 0;
        } else {
            err << "hostpack build: unknown option \"" << arg << "\" (try hostpack --help)\n";
            return 2;
        }
        // For "build --out" the index is 1 and the size 2, so there is no value to read. An empty
        // value is refused too, which lets the check after the loop take an empty string as an
        // option that was not given.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            err << "hostpack build: " << arg << " needs a value\n";
            return 2;
        }
        *target = args[++i];
    }
    // The first entry spells out its type, from which the type of the whole list is deduced. The
    // first missing option in this order is reported. --domain and --stamp are left out because
    // they are optional.
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"--assets", &options.assetsDir},
          {"--desc", &descFile},
          {"--out", &options.outDir}}) {
        if (value->empty()) {
            err << "hostpack build: " << name << " is required (try hostpack --help)\n";
            return 2;
        }
    }

    // From here on a failure returns 1 instead of 2: the usage was right, but the description or
    // the build was not.
    std::string error;
    const auto description = ContentDescription::Load(descFile, error);
    if (!description) {
        err << "hostpack: " << error << "\n";
        return 1;
    }
    const BuildResult result = BuildContent(*description, options);
    if (!result.ok) {
        err << "hostpack: " << result.error << "\n";
        return 1;
    }
    // Bundles and packages are listed only after a build that succeeded, each with the name from
    // the description, the file made from it, its size and its checksum.
    for (const auto& bundle : result.bundles) {
        out << "bundle  " << bundle.name << " -> " << bundle.file << " (" << bundle.size
            << " bytes, crc " << bundle.crc << ")\n";
    }
    for (const auto& package : result.packages) {
        out << "package " << package.name << " -> " << package.file << " (" << package.size
            << " bytes, crc " << package.crc << ")\n";
    }
    // Prints the stamp from the result and not from the options, where it is empty when --stamp
    // was not given.
    out << "stamp " << result.stamp << ", res_crc.txt crc " << result.resCrc << "\n";
    out << "built " << options.outDir << "\n";
    return 0;
}

}  // namespace hostpack
