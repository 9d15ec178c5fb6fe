/*
 * Derives a bundle's relative file name from a hash of its name, then joins that with a folder or
 * a URL base. Reading code can use FilePath, while writing and deleting go through
 * CheckedFilePath.
 */
#include "host/resources/BundleFileName.h"

#include <algorithm>

#include "host/util/Md5Util.h"
#include "host/util/PathGuard.h"

namespace host {

std::string BundleFileName::ResName(const std::string& bundleName) {
    std::string flat = bundleName;
    std::replace(flat.begin(), flat.end(), '/', '_');
    const std::string hash = Md5Util::GetFromString(flat);
    // The first two hex digits become the subfolder, which spreads the files over at most 256
    // folders.
    return hash.substr(0, 2) + "/" + hash + ".abc";
}

std::string BundleFileName::FilePath(const std::string& root, const std::string& resName) {
    return root + kFolder + resName;
}

std::optional<std::string> BundleFileName::CheckedFilePath(const std::string& root,
                                                           const std::string& resName) {
    if (!PathGuard::IsSafeName(resName)) return std::nullopt;
    return PathGuard::Join(root, kFolder + resName);
}

std::string BundleFileName::DownloadUrl(const std::string& domain, const std::string& path,
                                        const std::string& resName) {
    return domain + path + resName;
}

}  // namespace host
