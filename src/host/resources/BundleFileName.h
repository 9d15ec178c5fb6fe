#pragma once
// BundleFileName: where the content build puts a bundle's file and how its URL is formed.
//
//   h       = MD5 (32 lower-case hex digits) of the bundle name with every "/" replaced by "_"
//   ResName = h[0..1] + "/" + h + ".abc"          e.g. "script/main.ab" -> "xx/xx....abc"
//   file    = root folder + "resdata/" + ResName  (writable folder or packaged folder)
//   URL     = domain + Path + ResName, plain concatenation without separators
//
// Every bundle file begins with 32 bytes before the content bundle proper.
// Stateless; safe from any thread.

#include <optional>
#include <string>

namespace host {

class BundleFileName {
public:
    static constexpr const char* kFolder = "resdata/";
    static constexpr int kPrefixSize = 32;

    static std::string ResName(const std::string& bundleName);
    // root (ending with "/") + "resdata/" + resName.
    static std::string FilePath(const std::string& root, const std::string& resName);
    // FilePath for a file that is about to be written or deleted: nothing when `resName` (which
    // comes from a manifest) would lead out of root's "resdata/" folder (PathGuard).
    static std::optional<std::string> CheckedFilePath(const std::string& root,
                                                      const std::string& resName);
    static std::string DownloadUrl(const std::string& domain, const std::string& path,
                                   const std::string& resName);
};

}  // namespace host
