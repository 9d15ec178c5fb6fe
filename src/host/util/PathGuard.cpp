/*
 * Decides whether a path stays within a folder in two stages. IsSafeName looks at the text alone,
 * and Below resolves both paths on disk and compares them element by element. Join needs both to
 * pass, while IsInside uses only the second and also accepts the folder itself.
 */
#include "host/util/PathGuard.h"

#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

// How many elements of `path` follow those of `root`; -1 when `path` is not within `root`.
long Below(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    // For root "/data/res/", "/data/res/a/b" gives 2, the root itself 0, and "/data/resource" -1,
    // since whole elements are compared rather than a text prefix.
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return -1;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return -1;
    // Empty elements stand for trailing separators (kept for paths that do not exist yet).
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b) {
        if (b->empty()) continue;
        while (t != target.end() && t->empty())
            ++t;
        if (t == target.end() || *b != *t) return -1;
        ++t;
    }
    long depth = 0;
    for (; t != target.end(); ++t)
        if (!t->empty()) ++depth;
    return depth;
}

}  // namespace

bool PathGuard::IsSafeName(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    // Using <= lets a name ending in a separator run one last, empty segment: for "a/" start
    // becomes 2, then 3, which ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool PathGuard::IsInside(const std::string& root, const std::string& path) {
    return Below(root, path) >= 0;
}

std::optional<std::string> PathGuard::Join(const std::string& root, std::string_view name) {
    if (!IsSafeName(name)) return std::nullopt;
    std::string joined = root + std::string(name);
    // Zero is refused too: "." passes IsSafeName but resolves to the root itself.
    if (Below(root, joined) <= 0) return std::nullopt;
    return joined;
}

}  // namespace host
