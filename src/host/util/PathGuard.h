#pragma once
// PathGuard: the one check that a name from outside (a zip entry, a download list's file name, a
// manifest's file name, a check-list key) stays inside the folder it is joined to.
//
// A name is safe when it is not empty, not absolute ("/x", "\x"), names no drive ("C:x") and has
// no ".." segment, with "/" and "\" both taken as separators (so "a\..\x" is refused on every
// platform). A joined path is inside its folder when, after resolving the links of its part
// that exists, it lies strictly below the folder (resolved the same way): a link already in
// the folder can not lead a safe name out of it.
//
// Stateless; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace host {

class PathGuard {
public:
    static bool IsSafeName(std::string_view name);
    // Whether `path` (links of its existing part resolved) is `root` itself or lies below it.
    static bool IsInside(const std::string& root, const std::string& path);
    // root + name (plain concatenation: `root` ends with "/") when the name is safe and the
    // result lies strictly below `root`; nothing otherwise.
    static std::optional<std::string> Join(const std::string& root, std::string_view name);
};

}  // namespace host
