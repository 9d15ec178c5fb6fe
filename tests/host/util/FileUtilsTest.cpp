/*
 * Checks path lookup, the Lua cache, reading and writing, and the folder operations of FileUtils
 * on real files in a temporary tree. The fixture points the platform folders into that tree, drops
 * the old instance and installs callbacks for the search paths and the lookup mode, so a test can
 * change both while it runs. A found path goes into a cache shared by the plain and the Lua lookup
 * and stays there until clearFilePath, so a test that moves files or switches the mode must clear
 * it. The folder tests build small trees with near misses beside the real matches, to show what an
 * operation leaves alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/asset/AssetDecoder.h"
#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "host/logging/_l.h"
#include "host/util/FileUtils.h"
#include "host/util/Md5Util.h"
#include "host/util/ZipUtil.h"
#include "support/TempDir.h"

namespace {

using host::FileUtils;
namespace fs = std::filesystem;

// FileUtils over a temporary tree: data/, data/StreamingAssets/, writable/, and two search
// paths A/ and B/ that the test controls.
class FileUtilsTest : public ::testing::Test {
protected:
    // The folders are set before the old instance is dropped, so the test gets one with these
    // roots, empty caches and a size counter of zero.
    void SetUp() override {
        engine::PlatformInfo::SetFolders(dir_.str() + "project/HostClient/Assets",
                                         dir_.str() + "project/HostClient/Assets/StreamingAssets",
                                         dir_.str() + "writable");
        FileUtils::Dispose();
        // Both callbacks read the fixture's members at the time of the call, so a test may change
        // `searchPaths_` or `virtual_` later. They keep `this` and therefore have to be removed in
        // TearDown.
        FileUtils::SetLookupSource({[this] { return searchPaths_; }, [this] { return virtual_; }});
        engine::Log::SetConsole(false);
        // Some tests look for host log lines in `capture_`, so printing is on while they run.
        host::_l::isPrint = true;
    }
    void TearDown() override {
        host::_l::isPrint = false;
        engine::Log::SetConsole(true);
        FileUtils::SetLookupSource({});
        FileUtils::Dispose();
    }
    FileUtils& files() { return FileUtils::Instance(); }
    std::string P(const std::string& relative) const { return dir_.str() + relative; }

    testing_support::TempDir dir_;
    // Built from `dir_`, which must therefore be declared before it. The order of the entries is
    // the order of the search.
    std::vector<std::string> searchPaths_{dir_.str() + "A/", dir_.str() + "B/"};
    bool virtual_ = false;
    engine::LogCapture capture_;
};

TEST_F(FileUtilsTest, FolderRootsEndWithSlash) {
    EXPECT_EQ(files().DataPath(), P("project/HostClient/Assets/"));
    EXPECT_EQ(files().PackagedPath(), P("project/HostClient/Assets/StreamingAssets/"));
    EXPECT_EQ(files().WritablePath(), P("writable/"));
    // One level above the Assets folder, and ProjectPath is one more. SetUp passes the folders
    // without a final slash; the getters add it.
    EXPECT_EQ(FileUtils::HostPath(), P("project/HostClient/"));
    EXPECT_EQ(FileUtils::ProjectPath(), P("project/"));
}

TEST_F(FileUtilsTest, NetSizeTable) {
    // K starts at 1024 itself, the numbers have no separators, and MB is the largest unit:
    // 5368709120 / 1048576 gives "5120.00MB". 1048575 is still below one MB but rounds to
    // "1024.00KB".
    const std::pair<std::int64_t, std::string> cases[] = {{0, "0B"},
                                                          {1023, "1023B"},
                                                          {1024, "1.00KB"},
                                                          {1536, "1.50KB"},
                                                          {1048575, "1024.00KB"},
                                                          {1048576, "1.00MB"},
                                                          {1572864, "1.50MB"},
                                                          {5368709120LL, "5120.00MB"}};
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileUtils::ToNetSize(size), text) << size;
}

TEST_F(FileUtilsTest, FullPathSearchesInOrderAndCachesOnlyWhatItFound) {
    dir_.Write("A/cfg/x.txt", "a");
    dir_.Write("B/cfg/x.txt", "b");
    // An absolute path comes back as it is, whether or not the file exists.
    EXPECT_EQ(files().GetFullPath("/abs/never/searched"), "/abs/never/searched");
    // Both folders hold the file; A wins because it comes first in the search paths.
    EXPECT_EQ(files().GetFullPath("cfg/x.txt"), P("A/cfg/x.txt"));
    // The file is gone, yet the next call still gives its old path. Code that moves or deletes
    // files has to call clearFilePath to get a new search.
    fs::remove(dir_ / "A/cfg/x.txt");
    EXPECT_EQ(files().GetFullPath("cfg/x.txt"), P("A/cfg/x.txt"));  // cached answer
    files().clearFilePath();
    EXPECT_EQ(files().GetFullPath("cfg/x.txt"), P("B/cfg/x.txt"));

    // Not found: the name comes back and is searched again next time.
    EXPECT_EQ(files().GetFullPath("late.txt"), "late.txt");
    dir_.Write("B/late.txt", "");
    EXPECT_EQ(files().GetFullPath("late.txt"), P("B/late.txt"));
    // White space around the candidate is trimmed.
    dir_.Write("A/t.txt", "");
    EXPECT_EQ(files().GetFullPath("t.txt  "), P("A/t.txt"));
}

TEST_F(FileUtilsTest, LuaPathsUseHashedNamesOnlyInTheBundleMode) {
    virtual_ = true;
    // Slashes become underscores before the name is hashed, and the first two hex digits of the
    // hash name the subfolder.
    const std::string hash = host::Md5Util::GetFromString("game_ui_Main.lua");
    const std::string hashed = "script/" + hash.substr(0, 2) + "/" + hash + ".luac";
    EXPECT_EQ(FileUtils::HashedLuaName("game/ui/Main.lua"),
              hash.substr(0, 2) + "/" + hash + ".luac");
    dir_.Write("A/game/ui/Main.lua", "plain");  // never consulted in this mode
    // The hashed file lies only under B, so the lookup has to go on after A has failed.
    dir_.Write("B/" + hashed, "packed");
    bool exists = false;
    EXPECT_EQ(files().GetLuaFullPath("game/ui/Main.lua", exists), P("B/" + hashed));
    EXPECT_TRUE(exists);

    // A miss returns the name itself, so a caller must look at `exists` and not at the text.
    EXPECT_EQ(files().GetLuaFullPath("game/Other.lua", exists), "game/Other.lua");
    EXPECT_FALSE(exists);
    EXPECT_TRUE(capture_.Contains("GetLuaFullPath file not exists:game/Other.lua"));

    // Names resolved by GetFullPath answer from the shared cache.
    dir_.Write("A/shared.lua", "");
    EXPECT_EQ(files().GetFullPath("shared.lua"), P("A/shared.lua"));
    // The hashed lookup alone would not find this plain file; the answer comes from the entry
    // GetFullPath has just stored.
    EXPECT_EQ(files().GetLuaFullPath("shared.lua", exists), P("A/shared.lua"));
    EXPECT_TRUE(exists);

    // The cache doesn't know which mode filled it. Without clearing, the hashed path found earlier
    // would still be returned.
    virtual_ = false;
    files().clearFilePath();
    EXPECT_EQ(files().GetLuaFullPath("game/ui/Main.lua", exists), P("A/game/ui/Main.lua"));
}

TEST_F(FileUtilsTest, LuaCacheUnpacksOnceAndCountsItsSize) {
    const std::string source = "return { answer = 42 }";
    const auto packed = *host::ZipUtil::zip(std::string_view(source));
    dir_.Write("A/m.luac", std::string(packed.begin(), packed.end()));
    dir_.Write("A/plain.lua", "print(1)");

    auto first = files().GetCacheLuaFile("m", P("A/m.luac"));
    ASSERT_TRUE(first);
    EXPECT_EQ(std::string(first->begin(), first->end()), source);
    // With the file gone, a second read from disk could only fail.
    fs::remove(dir_ / "A/m.luac");
    auto again = files().GetCacheLuaFile("m", P("A/m.luac"));
    EXPECT_EQ(again, first);  // no file access the second time
    auto plain = files().GetCacheLuaFile("plain", P("A/plain.lua"));
    ASSERT_TRUE(plain);
    // The unpacked size counts, not the packed one: 22 bytes of source plus 8 for print(1) make
    // 30.
    EXPECT_EQ(files().cacheLuaFileSize(), static_cast<std::int64_t>(source.size() + 8));
    files().RemoveCacheLuaFile("m");
    // A name that isn't cached must not change the counter, so only the 22 bytes of "m" come off
    // the 30.
    files().RemoveCacheLuaFile("never-cached");
    EXPECT_EQ(files().cacheLuaFileSize(), 8);

    // A file that does not unpack gives nothing; once repaired the next call reads it.
    dir_.Write("A/bad.luac", "not gzip");
    // The failure isn't remembered, or the repaired file below would not be read.
    EXPECT_FALSE(files().GetCacheLuaFile("bad", P("A/bad.luac")));
    dir_.Write("A/bad.luac", std::string(packed.begin(), packed.end()));
    // Earlier loads may have logged the same line; after clearing, a match can only come from the
    // next call.
    capture_.Clear();
    auto repaired = files().GetCacheLuaFile("bad", P("A/bad.luac"));
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(capture_.Contains("cache Lua File Size:"));
    // clearFilePath forgets the contents but keeps the counter.
    files().clearFilePath();
    EXPECT_EQ(files().cacheLuaFileSize(), static_cast<std::int64_t>(8 + source.size()));
}

TEST_F(FileUtilsTest, ReadingAndWritingFiles) {
    auto& f = files();
    EXPECT_FALSE(f.GetBytesFromFile(P("missing.bin")));
    EXPECT_TRUE(capture_.Contains("GetBytesFromFile file not exists:" + P("missing.bin")));
    // The text readers give "" for a missing file, which looks the same as an empty one. Only
    // GetBytesFromFile lets a caller tell the two apart.
    EXPECT_EQ(f.GetStringFromFile(P("missing.bin")), "");
    EXPECT_EQ(f.ReadFile(P("missing.txt")), "");
    EXPECT_EQ(f.ReadFileEnc(P("missing.txt")), "");

    // WriteFile doesn't create the folder; CreateDic has to come first.
    ASSERT_TRUE(f.WriteFile(P("w/a.txt"), "") == false);  // the folder does not exist
    ASSERT_TRUE(f.CreateDic(P("w")));
    ASSERT_TRUE(f.WriteFile(P("w/a.txt"), "第一"));
    ASSERT_TRUE(f.WriteFile(P("w/a.txt"), "第二"));
    EXPECT_EQ(f.ReadFile(P("w/a.txt")), "第二");
    EXPECT_EQ(dir_.Read("w/a.txt"), "第二");  // no byte-order mark
    // Exactly one entry: replacing the file leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "w"), fs::directory_iterator()), 1);

    ASSERT_TRUE(f.WriteFileEnc(P("w/enc.dat"), "{\"v\":1}"));
    EXPECT_EQ(dir_.Read("w/enc.dat"), "{\"v\":1}");
    EXPECT_EQ(f.ReadFileEnc(P("w/enc.dat")), "{\"v\":1}");

    dir_.Write("bom8.txt", "\xEF\xBB\xBFhi");
    // The length is given because the text contains zero bytes: FF FE, then 68 00 and 69 00 for
    // "hi" in little-endian UTF-16.
    dir_.Write("bom16.txt", std::string("\xFF\xFEh\0i\0", 6));
    EXPECT_EQ(f.ReadFile(P("bom8.txt")), "hi");
    EXPECT_EQ(f.ReadFile(P("bom16.txt")), "hi");
    // ReadFile uses the mark to pick the encoding and removes it, while GetStringFromFile returns
    // the bytes unchanged.
    EXPECT_EQ(f.GetStringFromFile(P("bom8.txt")), "\xEF\xBB\xBFhi");

    // Two pixels of four channels each; the last value, 128, shows that a partly transparent pixel
    // survives the PNG.
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128};
    engine::Texture2D texture("t", 2, 1, pixels);
    ASSERT_TRUE(f.SaveTextureToFile(texture, P("w/t.png")));
    const std::string png = dir_.Read("w/t.png");
    const auto decoded = engine::DecodeTexture("t", png);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.asset->pixels, pixels);
}

TEST_F(FileUtilsTest, FolderOperationsOnARealTree) {
    auto& f = files();
    dir_.Write("t/keep/x.txt", "x");
    dir_.Write("t/a.txt", "a");
    dir_.Write("t/sub/b.txt", "b");
    // Without the flag only the contents go and the folder stays. Passing true removes the folder
    // as well.
    ASSERT_TRUE(f.DeleteDic(P("t")));
    EXPECT_TRUE(f.ExistDir(P("t")));
    EXPECT_TRUE(f.isEmptyDic(P("t")));
    ASSERT_TRUE(f.DeleteDic(P("t"), true));
    EXPECT_FALSE(f.ExistDir(P("t")));
    // A missing folder counts as success here and as empty in the next check.
    EXPECT_TRUE(f.DeleteDic(P("t")));  // missing: nothing
    EXPECT_TRUE(f.isEmptyDic(P("t")));

    dir_.Write("f/temp/1.txt", "");
    dir_.Write("f/x/temp/2.txt", "");
    dir_.Write("f/x/y/temp.txt", "");
    dir_.Write("f/Temp/3.txt", "");
    dir_.Write("f/y/temp2", "");
    // Folders named exactly "temp" go at any depth, while a longer name such as temp.txt or temp2
    // is no match. Having both temp and Temp in one folder needs a case-sensitive file system.
    ASSERT_TRUE(f.FindAndDelPath(P("f"), "temp"));
    EXPECT_FALSE(fs::exists(dir_ / "f/temp"));
    EXPECT_FALSE(fs::exists(dir_ / "f/x/temp"));
    EXPECT_TRUE(fs::exists(dir_ / "f/x/y/temp.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "f/Temp/3.txt"));  // case-sensitive
    EXPECT_TRUE(fs::exists(dir_ / "f/y/temp2"));

    dir_.Write("g/a.manifest", "");
    dir_.Write("g/b.MANIFEST", "");
    dir_.Write("g/.manifest", "");
    dir_.Write("g/sub/c.manifest", "");
    dir_.Write("g/st", "");
    // The end of the name decides, so a file called just ".manifest" goes too. "st" is shorter
    // than the ending and must not upset the comparison.
    ASSERT_TRUE(f.FindAndDelFileType(P("g"), ".manifest"));
    EXPECT_FALSE(fs::exists(dir_ / "g/a.manifest"));
    EXPECT_FALSE(fs::exists(dir_ / "g/.manifest"));
    EXPECT_TRUE(fs::exists(dir_ / "g/b.MANIFEST"));
    EXPECT_TRUE(fs::exists(dir_ / "g/sub/c.manifest"));  // no descent
    EXPECT_TRUE(fs::exists(dir_ / "g/st"));

    fs::create_directories(dir_ / "e/one/two");
    fs::create_directories(dir_ / "e/three");
    dir_.Write("e/deep/er/file.txt", "");
    fs::create_directories(dir_ / "e/deep/empty");
    // False means that the folder is still there, since a file remains deep inside. e/one goes
    // although it held a folder: the inner one is removed first and leaves it empty.
    EXPECT_FALSE(f.DeleteEmptyDic(P("e")));
    EXPECT_FALSE(fs::exists(dir_ / "e/one"));
    EXPECT_FALSE(fs::exists(dir_ / "e/three"));
    EXPECT_FALSE(fs::exists(dir_ / "e/deep/empty"));
    EXPECT_TRUE(fs::exists(dir_ / "e/deep/er/file.txt"));
    fs::create_directories(dir_ / "z/a/b");
    // Nothing but empty folders, so the starting folder itself goes too; a second call on the
    // missing path gives false.
    f.DeleteEmptyDic(P("z"));
    EXPECT_FALSE(fs::exists(dir_ / "z"));
    EXPECT_FALSE(f.DeleteEmptyDic(P("z")));

    // Deleting a file that isn't there counts as success, because the wanted state already holds.
    EXPECT_TRUE(f.DelFile(P("nothing-here")));
    dir_.Write("d.txt", "");
    EXPECT_TRUE(f.ExistFile(P("d.txt")));
    // The path exists but is a folder, which ExistFile doesn't count.
    EXPECT_FALSE(f.ExistFile(P("e")));
    EXPECT_TRUE(f.DelFile(P("d.txt")));
    EXPECT_FALSE(f.ExistFile(P("d.txt")));
}

TEST_F(FileUtilsTest, PartialDownloadsGoFromTheWholeTreeButNotThroughLinks) {
    dir_.Write("w/temp.apk.download", "part");
    dir_.Write("w/resdata/0a/0a.abc.download", "part");
    dir_.Write("w/resdata/0a/0a.abc", "whole");
    dir_.Write("w/notes.downloaded", "keep");
    dir_.Write("outside/x.download", "not ours");
    // The link leads out of the tree. If it were followed, the count below would be 3 and the file
    // outside would be lost.
    fs::create_directory_symlink(dir_ / "outside", dir_ / "w/link");
    // Only names that end in ".download" count, so notes.downloaded stays.
    EXPECT_EQ(files().DelPartialDownloads(P("w/")), 2);
    EXPECT_FALSE(fs::exists(dir_ / "w/temp.apk.download"));
    EXPECT_FALSE(fs::exists(dir_ / "w/resdata/0a/0a.abc.download"));
    EXPECT_EQ(dir_.Read("w/resdata/0a/0a.abc"), "whole");
    EXPECT_EQ(dir_.Read("w/notes.downloaded"), "keep");
    EXPECT_EQ(dir_.Read("outside/x.download"), "not ours");
    EXPECT_EQ(files().DelPartialDownloads(P("missing/")), 0);
}

TEST_F(FileUtilsTest, CopyPathCountsMatchingFilesAndCreatesOnlyWhatItNeeds) {
    auto& f = files();
    dir_.Write("s/a.bundle", "1");
    dir_.Write("s/b.txt", "2");
    dir_.Write("s/in/c.bundle", "3");
    dir_.Write("s/none/d.txt", "4");
    fs::create_directories(dir_ / "s/emptysub");
    dir_.Write("out/a.bundle", "old");
    // The pattern applies in subfolders too: a.bundle and in/c.bundle make 2. An older file at the
    // destination is replaced.
    EXPECT_EQ(f.CopyPath(P("s/"), P("out/"), "*.bundle"), 2);
    EXPECT_EQ(dir_.Read("out/a.bundle"), "1");
    EXPECT_EQ(dir_.Read("out/in/c.bundle"), "3");
    EXPECT_FALSE(fs::exists(dir_ / "out/b.txt"));
    // Folders without matching files or sub-folders are not created.
    EXPECT_FALSE(fs::exists(dir_ / "out/none"));
    EXPECT_FALSE(fs::exists(dir_ / "out/emptysub"));

    dir_.Write("flat/x.txt", "");
    // No match and no subfolder: the destination isn't even created.
    EXPECT_EQ(f.CopyPath(P("flat/"), P("flat-out/"), "*.bundle"), 0);
    EXPECT_FALSE(fs::exists(dir_ / "flat-out"));
    // A subfolder, even an empty one, is enough for the destination root to be created, although
    // nothing is copied.
    fs::create_directories(dir_ / "one/empty");
    EXPECT_EQ(f.CopyPath(P("one/"), P("one-out/"), "*"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "one-out"));
}

TEST_F(FileUtilsTest, CopyFolderCopiesTheTreeAndReportsAnImpossibleDestination) {
    auto& f = files();
    dir_.Write("src/a.txt", "a");
    dir_.Write("src/deep/er/b.txt", "b");
    dir_.Write("dst/a.txt", "old");
    ASSERT_TRUE(f.CopyFolder(P("src"), P("dst")));
    EXPECT_EQ(dir_.Read("dst/a.txt"), "a");
    EXPECT_EQ(dir_.Read("dst/deep/er/b.txt"), "b");
    // A missing source is no error: the call succeeds and creates nothing.
    EXPECT_TRUE(f.CopyFolder(P("missing"), P("dst2")));
    EXPECT_FALSE(fs::exists(dir_ / "dst2"));

    // A file can't have a folder inside it, so creating blocker/inner must fail. The call then
    // returns false and logs an error instead of throwing.
    dir_.Write("blocker", "a file where the folder should go");
    EXPECT_FALSE(f.CopyFolder(P("src"), P("blocker/inner")));
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "创建目标目录失败："));
}

}  // namespace
