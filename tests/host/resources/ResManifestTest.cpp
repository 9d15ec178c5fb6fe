/*
 * Checks how resource manifests and download records are parsed, written and compared, and how
 * bundle names turn into file names and addresses. A standard manifest is parsed, mapped onto
 * records, collected in an insertion-ordered map and saved as a list that can be loaded again.
 * Parsing is all or nothing: one bad entry refuses the whole text. Checksums are kept and compared
 * as text throughout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "engine/platform/PlatformInfo.h"
#include "host/resources/BundleFileName.h"
#include "host/resources/DynamicResMap.h"
#include "host/resources/ResManifest.h"
#include "host/resources/ResRecords.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"

namespace host {
namespace {

using testing_support::TempDir;

// The two entries differ in what they fill in: the first has a path and a version, the second an
// empty path and version 0. The first CRC is that of the text "hello".
constexpr const char* kStandard =
    R"({"domain":"http://cdn.test/res","data":[)"
    R"({"Name":"script/main.ab","FileName":"c2/c29515d139fc3a56935336aedf49682e.abc",)"
    R"("FilePath":"v7/","FileCrc":"907060870","FileSize":2048,"IssueVer":7},)"
    R"({"Name":"ui/a.ab","FileName":"0a/0a.abc","FilePath":"","FileCrc":"1","FileSize":1,"IssueVer":0}]})";

TEST(ResManifest, DownloadRecordRoundTripsWithSizeZero) {
    TempDir dir;
    engine::PlatformInfo::SetFolders(dir.str(), dir.str(), dir.str());
    FileUtils::Dispose();

    // Records added after a download copy four fields of the standard entry; Size stays 0.
    auto standard = ResManifest::ParseResCrc(kStandard);
    ASSERT_TRUE(standard.has_value());
    DynamicResMap downloaded;
    for (const auto& entry : ResManifest::ToDynamicResData(*standard)) {
        // The values go in by position: name, file name, CRC, path, size. The size is set to 0
        // although the manifest knows it, for instance 2048 for the first entry.
        downloaded.Set({entry.Name, entry.ResName, entry.Crc, entry.Path, 0});
    }
    const std::string path = dir.str() + ResManifest::kDownloadRecord;
    ASSERT_TRUE(ResManifest::SaveResList(path, downloaded));
    // rfind with position 0 can only match at the start, so this is a prefix test. It pins the
    // order of the fields and the text without spaces.
    EXPECT_EQ(
        dir.Read(ResManifest::kDownloadRecord)
            .rfind(
                R"([{"Name":"script/main.ab","ResName":"c2/c29515d139fc3a56935336aedf49682e.abc",)"
                R"("Crc":"907060870","Path":"v7/","Size":0},)",
                0),
        0u);

    DynamicResMap read;
    bool exists = false;
    // The result tells what the text held, and exists tells whether there was a file. Both are
    // needed, since an empty text is also of kind Null.
    EXPECT_EQ(ResManifest::LoadResList(path, read, &exists), ResManifest::ListKind::Records);
    EXPECT_TRUE(exists);
    ASSERT_EQ(read.size(), 2u);
    const DynamicResData* main = read.Find("script/main.ab");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->ResName, "c2/c29515d139fc3a56935336aedf49682e.abc");
    EXPECT_EQ(main->Crc, "907060870");
    EXPECT_EQ(main->Path, "v7/");
    EXPECT_EQ(main->Size, 0);
    // Compares the whole sequence, so the order of the records has to survive saving and loading
    // too.
    EXPECT_EQ(read.records(), downloaded.records());

    // A missing file leaves the map.
    EXPECT_EQ(ResManifest::LoadResList(dir.str() + "none.dat", read, &exists),
              ResManifest::ListKind::Null);
    EXPECT_FALSE(exists);
    EXPECT_EQ(read.size(), 2u);
    FileUtils::Dispose();
}

// Null means that there is no list, while "[]" is a valid list without records; a caller must keep
// the two apart. Crc, Path and Size may be missing from a record, but a field of the wrong type
// makes the list Invalid. 3000000000 is refused because it exceeds 2147483647, the largest signed
// 32-bit value.
TEST(ResManifest, ListKindsDecideWhetherAMapIsReplaced) {
    struct Case {
        const char* text;
        ResManifest::ListKind kind;
        std::size_t count;
    } cases[] = {
        {"", ResManifest::ListKind::Null, 0},
        {"null", ResManifest::ListKind::Null, 0},
        {"[]", ResManifest::ListKind::Records, 0},
        {R"([{"Name":"a.ab","ResName":"0a/a.abc","Size":3},{"Name":"b.ab","ResName":"b.abc"}])",
         ResManifest::ListKind::Records, 2},
        {R"([{"Name":"a.ab","Size":"3"}])", ResManifest::ListKind::Invalid, 0},
        {R"([{"Name":"a.ab","Size":3000000000}])", ResManifest::ListKind::Invalid, 0},
        {R"([1])", ResManifest::ListKind::Invalid, 0},
        {R"({"Name":"a.ab"})", ResManifest::ListKind::Invalid, 0},
        {"[{", ResManifest::ListKind::Invalid, 0},
    };
    for (const auto& c : cases) {
        auto list = ResManifest::ParseResList(c.text);
        EXPECT_EQ(list.kind, c.kind) << c.text;
        // Anything but Records comes with no records, so a caller never sees half a list.
        EXPECT_EQ(list.records.size(), c.count) << c.text;
    }
}

TEST(ResManifest, StandardManifestMapsOntoRecords) {
    auto manifest = ResManifest::ParseResCrc(kStandard);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->domain, "http://cdn.test/res");
    ASSERT_EQ(manifest->data.size(), 2u);
    EXPECT_EQ(manifest->data[0].IssueVer, 7);
    const auto records = ResManifest::ToDynamicResData(*manifest);
    // The fields change names on the way: FileName becomes ResName, FileCrc Crc, FilePath Path and
    // FileSize Size. IssueVer has no place in the record and is dropped.
    EXPECT_EQ(records[0],
              (DynamicResData{"script/main.ab", "c2/c29515d139fc3a56935336aedf49682e.abc",
                              "907060870", "v7/", 2048}));
    // Writing and parsing again must give an equal manifest, so no field may be lost in the
    // written text, IssueVer included.
    EXPECT_EQ(ResManifest::ParseResCrc(ResManifest::WriteResCrc(*manifest)), manifest);
    // In turn: no object at all, an array at the top, data that is not an array, and a size given
    // as text.
    for (const char* bad : {"null", "[]", R"({"data":{}})", R"({"data":[{"FileSize":"1"}]})"}) {
        EXPECT_FALSE(ResManifest::ParseResCrc(bad).has_value()) << bad;
    }
}

// Both parsers must apply the same rule, because either text can supply a file name that is later
// joined to a folder. "C:x" is refused for its drive prefix even though it has no separator.
TEST(ResManifest, AFileNameThatLeavesTheFolderRefusesTheWholeManifest) {
    // A good entry first: one bad entry refuses everything, and the name is reported.
    for (const std::string bad : {"../x", "/abs/x", "a/../../x", "", "a\\..\\x", "C:x"}) {
        SCOPED_TRACE(bad);
        // An empty name is reported as two quote characters, so that it can be told from a refusal
        // for another reason, which names nothing.
        const std::string shown = bad.empty() ? "\"\"" : bad;
        // The JSON library reads a braced list of pairs that start with a string as an object, and
        // other lists as arrays; so data becomes an array of two objects.
        const nlohmann::json standard = {
            {"domain", "http://cdn.test/"},
            {"data",
             {{{"Name", "a.ab"}, {"FileName", "0a/a.abc"}, {"FileCrc", "1"}, {"FileSize", 1}},
              {{"Name", "b.ab"}, {"FileName", bad}, {"FileCrc", "2"}, {"FileSize", 1}}}}};
        std::string refused;
        EXPECT_FALSE(ResManifest::ParseResCrc(standard.dump(), &refused));
        // Having the name reported proves that the name caused the refusal and not some other
        // field of these short entries.
        EXPECT_EQ(refused, shown);

        const nlohmann::json list = {{{"Name", "a.ab"}, {"ResName", "0a/a.abc"}},
                                     {{"Name", "b.ab"}, {"ResName", bad}}};
        const auto parsed = ResManifest::ParseResList(list.dump());
        EXPECT_EQ(parsed.kind, ResManifest::ListKind::Invalid);
        EXPECT_TRUE(parsed.records.empty());
        EXPECT_EQ(parsed.refusedName, shown);
    }
}

TEST(ResManifest, ChecksumsCompareAsText) {
    EXPECT_EQ(ResManifest::CrcText("hello"), "907060870");
    EXPECT_TRUE(ResManifest::CrcMatches("hello", "907060870"));
    // A leading zero never matches a computed CRC.
    EXPECT_FALSE(ResManifest::CrcMatches("hello", "0907060870"));
    // A manifest changed by one byte (a space added) no longer matches its stored CRC.
    const std::string stored = ResManifest::CrcText(kStandard);
    EXPECT_TRUE(ResManifest::CrcMatches(kStandard, stored));
    // The added space leaves the JSON meaning the same, so the CRC is taken over the raw text and
    // not over the parsed content.
    EXPECT_FALSE(ResManifest::CrcMatches(std::string(kStandard) + " ", stored));
}

// The slash becomes an underscore before hashing, and the first two hex digits of the hash name
// the folder, as in "c2/c295...". Two bundle names that differ only in "/" and "_" therefore share
// one file.
TEST(BundleFileName, NamesFilesByMd5OfTheFlattenedName) {
    // md5("script_main.ab"), computed independently.
    EXPECT_EQ(BundleFileName::ResName("script/main.ab"), "c2/c29515d139fc3a56935336aedf49682e.abc");
    EXPECT_EQ(BundleFileName::ResName("script/main.ab"), BundleFileName::ResName("script_main.ab"));
    // Checks the shape only: it does not require the folder to repeat the first two digits of the
    // file name.
    const std::regex form("[0-9a-f]{2}/[0-9a-f]{32}\\.abc");
    EXPECT_TRUE(std::regex_match(BundleFileName::ResName("platform/res/view/base_res.ab"), form));
    EXPECT_EQ(BundleFileName::FilePath("/w/", "c2/x.abc"), "/w/resdata/c2/x.abc");
    // Plain concatenation: no separator is added or removed.
    EXPECT_EQ(BundleFileName::DownloadUrl("http://cdn.test/res", "v7", "c2/x.abc"),
              "http://cdn.test/resv7c2/x.abc");
}

// The order starts as b, a, c. Setting b again replaces its record in the first place, and
// removing a leaves b, c.
TEST(DynamicResMap, KeepsFirstInsertionOrderAcrossReplaceAndRemove) {
    DynamicResMap map;
    map.Set({"b.ab", "1", "1", "", 0});
    map.Set({"a.ab", "2", "2", "", 0});
    map.Set({"c.ab", "3", "3", "", 0});
    map.Set({"b.ab", "9", "9", "", 0});
    EXPECT_TRUE(map.Remove("a.ab"));
    // A second removal finds nothing, returns false and changes nothing.
    EXPECT_FALSE(map.Remove("a.ab"));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.records()[0].ResName, "9");
    EXPECT_EQ(map.records()[1].Name, "c.ab");
    ASSERT_NE(map.Find("c.ab"), nullptr);
    // c moved from the third place to the second when a was removed, so this shows that the lookup
    // by name still reaches the right record.
    EXPECT_EQ(map.Find("c.ab")->ResName, "3");
    EXPECT_EQ(map.Find("a.ab"), nullptr);
}

TEST(ResCompareFile, CreationStampsLocalTime) {
    // The time itself changes from run to run, so only its form is checked, with two digits in
    // each of the five places.
    EXPECT_TRUE(std::regex_match(ResCompareFile::Create().addTime,
                                 std::regex("\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(ResDataRef{}.type, 1);
}

}  // namespace
}  // namespace host
