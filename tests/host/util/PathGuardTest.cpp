/*
 * Checks the two steps that keep a relative name inside a folder. IsSafeName judges the text
 * alone, while Join and IsInside also follow symbolic links on disk, for which the second test
 * builds a small tree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/util/PathGuard.h"
#include "support/TempDir.h"

namespace {

using host::PathGuard;
namespace fs = std::filesystem;

TEST(PathGuard, NamesThatLeaveTheFolderAreRefused) {
    // A part that is exactly ".." is refused even where the path would stay inside, as in "a/..",
    // while "..a" is an ordinary name. Backslashes count as separators.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},     {"dir/b.txt", true}, {"dir/", true},  {"..a/b", true},
        {"a..", true},       {"", false},         {"../x", false}, {"a/../../x", false},
        {"a\\..\\x", false}, {"/abs/x", false},   {"\\x", false},  {"C:x", false},
        {"a/..", false},     {"..", false}};
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(PathGuard::IsSafeName(name), safe) << name;
}

TEST(PathGuard, JoinStaysStrictlyBelowTheFolderThroughLinks) {
    testing_support::TempDir dir;
    fs::create_directories(dir / "root/sub");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "root/link");
    fs::create_directory_symlink(dir / "root/sub", dir / "root/inner");
    const std::string root = (dir / "root").string() + "/";

    EXPECT_EQ(PathGuard::Join(root, "sub/a.txt"), root + "sub/a.txt");
    EXPECT_EQ(PathGuard::Join(root, "new/deeper/a.txt"), root + "new/deeper/a.txt");
    EXPECT_TRUE(PathGuard::Join(root, "inner/a.txt"));  // a link that stays inside
    EXPECT_FALSE(PathGuard::Join(root, "link/a.txt"));
    // "new" does not exist yet, so the link before it has to be resolved on its own.
    EXPECT_FALSE(PathGuard::Join(root, "link/new/a.txt"));
    EXPECT_FALSE(PathGuard::Join(root, "link"));
    EXPECT_FALSE(PathGuard::Join(root, "."));  // the folder itself
    EXPECT_FALSE(PathGuard::Join(root, "../outside/a.txt"));

    // The folder counts as inside itself here, although Join refuses it.
    EXPECT_TRUE(PathGuard::IsInside(root, root));
    EXPECT_TRUE(PathGuard::IsInside(root, root + "sub"));
    EXPECT_FALSE(PathGuard::IsInside(root, root + "link/x"));
    // "rootx" merely begins with the same letters as "root"; it is a sibling.
    EXPECT_FALSE(PathGuard::IsInside(root, (dir / "rootx").string()));
}

}  // namespace
