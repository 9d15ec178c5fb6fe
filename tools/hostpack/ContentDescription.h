#pragma once
// The content description that hostpack builds from: a TOML file beside the assets folder.
//
//   stamp   = "20240601120000000"     # build stamp for res.txt (17 digits); default: build time
//   domain  = "http://127.0.0.1:8000/" # content server base URL (hostpack --domain overrides)
//   path    = "resdata/"              # URL path between the domain and each bundle file name
//   packages_path = "packages/"       # URL path of the upgrade packages
//   issue   = 1                       # IssueVer of every bundle, resVer of the version answer
//   client_version = "1.0.0"          # clientVerStr of the version answer
//
//   [[bundle]]                        # one content bundle
//   name     = "platform/res/view/base_res.ab"   # relative, "/" separated, ends with ".ab"
//   files    = ["res/ui", "res/a.png"] # files or folders (recursive) under the assets folder
//   scripts  = "lua"                  # optional: a folder of Lua files packed into one
//                                     # script archive asset of the bundle
//   packaged = true                   # also shipped in the package (constRes.dat)
//
//   [config]                          # optional: the configuration script archive
//   version = 3                       # the database version: the file "3.bytes"
//   scripts = "config"                # folder of Lua files under the assets folder
//
//   [[package]]                       # an upgrade package (a .zip unpacked into the
//   name     = "res_1.zip"            # writable folder)
//   manifest = true                   # holds res_crc.txt (default true)
//   config   = true                   # holds the configuration archive (default true)
//   files    = ["extra/notes.txt"]    # further files, kept at their paths under assets
//   check    = true                   # holds db_crc.txt over its other files (default true)
//   isCfg    = 0                      # carried into the version answer
//
// Paths in the description are relative and may not climb out of their folder ("..").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostpack {

struct BundleSpec {
    std::string name;
    std::vector<std::string> files;
    std::string scripts;  // "" when the bundle has no script archive
    bool packaged = true;
};

struct ConfigSpec {
    bool present = false;
    int version = 0;
    std::string scripts;
};

struct PackageSpec {
    std::string name;
    bool manifest = true;
    bool config = true;
    bool check = true;
    std::vector<std::string> files;
    int isCfg = 0;
};

struct ContentDescription {
    std::string stamp;
    std::string domain;
    std::string path = "resdata/";
    std::string packagesPath = "packages/";
    int issue = 1;
    std::string clientVersion = "1.0.0";
    std::vector<BundleSpec> bundles;
    ConfigSpec config;
    std::vector<PackageSpec> packages;

    // Parses and checks the description. Nothing, with `error` set to a message naming the
    // source and the line, when the text is not valid TOML or breaks a rule above.
    static std::optional<ContentDescription> Parse(std::string_view text,
                                                   const std::string& sourceName,
                                                   std::string& error);
    static std::optional<ContentDescription> Load(const std::string& file, std::string& error);
};

// Whether `path` is relative, non-empty and has no "." / ".." segment or backslash.
bool IsPlainRelativePath(std::string_view path);

}  // namespace hostpack
