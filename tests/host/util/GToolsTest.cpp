/*
 * Checks GTools' static helpers group by group: text, identity cards, colours, meshes and angles,
 * device feedback, files and the shadow projector. The text, colour and geometry tests compare
 * results with fixed inputs and need no set-up. The others touch state outside the call: the
 * device test installs a recorder and removes it again, the file tests work in temporary folders,
 * and the shadow test builds scene objects and destroys them at its end. Bad input is expected to
 * give a quiet default such as false, white, an empty string or an empty mesh.
 */
#include "host/util/GTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Mesh.h"
#include "engine/ui/ShadowProjector.h"
#include "host/logging/_l.h"
#include "support/TempDir.h"

namespace {

using host::GTools;

TEST(GToolsText, ChecksAnswerTheirTableOfCases) {
    const std::string bad = "\xff\xfe";  // two bytes that are not UTF-8
    // An absent string, an empty one and the word "NULL" all count as null, but a single space is
    // content.
    EXPECT_TRUE(GTools::isNull(std::nullopt));
    EXPECT_TRUE(GTools::isNull(""));
    EXPECT_TRUE(GTools::isNull("NULL"));
    EXPECT_FALSE(GTools::isNull(" "));

    // The check asks for at least one letter and at least one digit. Other characters do not spoil
    // it, so "ab1!" passes while "abc" and "123" each lack one kind.
    EXPECT_TRUE(GTools::isLettersAndNumbers("ab1!"));
    EXPECT_FALSE(GTools::isLettersAndNumbers("abc"));
    EXPECT_FALSE(GTools::isLettersAndNumbers("123"));
    EXPECT_FALSE(GTools::isLettersAndNumbers(""));

    // A Chinese character counts as two and a Latin letter as one: 2 + 2 + 1 = 5. The replacement
    // characters count one each, which gives 2 for the bad bytes.
    EXPECT_EQ(GTools::strLenChiniese("中文a"), 5);
    EXPECT_EQ(GTools::strLenChiniese(bad), 2);  // each bad byte is one U+FFFD
    EXPECT_EQ(GTools::strLenChiniese(std::nullopt), 0);
    // The empty string passes because it has no character that could fail.
    EXPECT_TRUE(GTools::isChinese(""));
    EXPECT_TRUE(GTools::isChinese("中文"));
    EXPECT_FALSE(GTools::isChinese("中a"));
    EXPECT_FALSE(GTools::isChinese(bad));

    EXPECT_TRUE(GTools::isHaveChinese("a中"));
    // Here "Chinese" is decided by the character code alone: 233 is too low and 256 is enough, so
    // an accented Latin letter such as the next one also counts.
    EXPECT_FALSE(GTools::isHaveChinese("é"));  // code 233
    EXPECT_TRUE(GTools::isHaveChinese("Ā"));   // code 256
    EXPECT_FALSE(GTools::isHaveChinese("ab"));
    EXPECT_FALSE(GTools::isHaveChinese("null"));
    // Special means neither letter, digit nor Chinese character. The space qualifies, and so do
    // the replacements for invalid bytes.
    EXPECT_TRUE(GTools::isHaveSpecial("ab c"));
    EXPECT_FALSE(GTools::isHaveSpecial("ab1中"));
    EXPECT_TRUE(GTools::isHaveSpecial(bad));
    EXPECT_TRUE(GTools::checkAllNumber("0123"));
    EXPECT_FALSE(GTools::checkAllNumber("12a"));
    EXPECT_FALSE(GTools::checkAllNumber("Null"));
}

TEST(GToolsText, SubstringsSplitsAndFormatsKeepCharactersWhole) {
    // Start and length count characters, not bytes. Skipping one and taking two gives "文a"; with
    // byte counts the cut would fall inside the first character, which takes three bytes in UTF-8.
    EXPECT_EQ(GTools::subStringByLength("中文ab", 1, 2), "文a");
    EXPECT_EQ(GTools::subStringByLength("ab", 5, 2), "");
    EXPECT_EQ(GTools::subStringByLength("ab", 0, -1), "");
    // An absent marker means "from the start" or "to the end". A marker that is given but not
    // found yields no result at all, which differs from an empty one.
    EXPECT_EQ(GTools::subBetweenString("a[b]c", std::nullopt, "]"), "a[b");
    EXPECT_EQ(GTools::subBetweenString("a[b]c", "[", "]"), "b");
    EXPECT_EQ(GTools::subBetweenString("a[b]c", "[", std::nullopt), "b]c");
    EXPECT_EQ(GTools::subBetweenString("a[b]c", "<", "]"), std::nullopt);
    EXPECT_EQ(GTools::subBetweenString("", "[", "]"), std::nullopt);
    // The second argument is a set of separator characters, among them the full-width comma, which
    // is several bytes long. Pieces lose their outer spaces, empty pieces such as the one between
    // the two semicolons are dropped, and the space inside "中 文" stays.
    EXPECT_EQ(GTools::splitString(" a, b ;;中 文，c", ",;，"),
              (std::vector<std::string>{"a", "b", "中 文", "c"}));
    // Doubled braces stand for literal ones, so {{2}} becomes {2} and is not looked up as an
    // argument. An index without an argument is left in the text as it was.
    EXPECT_EQ(GTools::stringFormat("{0}+{1}={{2}}", {"1", "2"}), "1+2={2}");
    EXPECT_EQ(GTools::stringFormat("{3}", {"1"}), "{3}");
}

TEST(GToolsText, IdentityCardsFollowProvinceDateAndCheckCode) {
    // The month 13 and province 10 rows of 18 characters end in a matching check code, so only the
    // date or the province can refuse them. The last row has the right length but a space where
    // the check code belongs.
    const struct {
        const char* id;
        bool valid;
    } cases[] = {
        {"11010519491231002X", true},
        {"11010519491231002x", true},
        {"440301199003070019", true},
        {"440301199003070018", false},  // wrong check code
        {"110105194913310021", false},  // month 13, valid check code
        {"100105194912310028", false},  // province 10
        {"130503670401001", true},      // 15 digits, 1967-04-01
        {"030503670401001", false},     // 15 digits with a leading 0
        {"130503671301001", false},     // month 13
        {"1305036704010", false},       // wrong length
        {"", false},
        {"11010519491231002 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GTools::checkIDCard(c.id), c.valid) << c.id;
    // These helpers are normally reached through a length, so they are also called directly with
    // the wrong one and must answer false. The last input has 18 bytes but only six characters, so
    // passing the length test is not enough.
    EXPECT_FALSE(GTools::IsIDCard15("11010519491231002X"));  // called with the wrong length
    EXPECT_FALSE(GTools::CheckIDCard18("130503670401001"));
    EXPECT_FALSE(GTools::IsIDCard15(""));
    EXPECT_FALSE(GTools::CheckIDCard18("中中中中中中"));  // 18 bytes, not digits
}

TEST(GToolsColour, HexAndNamesElseWhite) {
    const engine::Color white = engine::Color::White();
    // The last pair of digits is alpha: hex 80 is 128, hence 128 / 255. With six digits alpha is
    // 1.
    EXPECT_EQ(GTools::getHexToRGBA("#FF000080"), (engine::Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(GTools::getHexToRGBA("#00ff00"), (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(GTools::getHexToRGBA("NaVy"), (engine::Color{0, 0, 128 / 255.0f, 1}));
    // The hash is required, only six or eight digits are accepted, and names are matched without
    // trimming, so "red " falls back to white.
    for (const char* bad : {"", "#", "#12345", "#1234567", "#GG0000", "red ", "orange", "FF0000"})
        EXPECT_EQ(GTools::getHexToRGBA(bad), white) << bad;
}

TEST(GToolsGeometry, MeshesHaveTheirVertexAndIndexOrders) {
    // Half of 8 slices gives 4 rim points, plus the centre at index 0, which makes 5 vertices.
    // There is one triangle per rim point; the last would close the circle, so in a partial sector
    // it collapses to 0, 0, 0.
    auto sector = GTools::DrawSectorMesh(1, 0.5f, 8);
    EXPECT_EQ(sector->vertexCount(), 5);
    EXPECT_EQ(sector->triangles,
              (std::vector<int>{1, 0, 2, 2, 0, 3, 3, 0, 4, 0, 0, 0}));  // last one degenerate
    auto full = GTools::DrawSectorMesh(2, 1.0f, 4);
    // A full circle uses that last triangle to join rim point 4 back to rim point 1.
    EXPECT_EQ(full->triangles, (std::vector<int>{1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0, 1}));
    // With four slices, the second rim point is a quarter turn round, so its z equals the radius
    // of 2.
    EXPECT_NEAR(full->vertices[2].z, 2.0f, 1e-5f);
    auto ring = GTools::DrawRingMesh(2, 0.5f, 3);
    EXPECT_EQ(ring->vertexCount(), 6);
    // Vertices come in pairs, one pair per step, and two triangles join neighbouring pairs. The
    // last two triangles return to vertices 0 and 1, so the ring closes without duplicate
    // vertices.
    EXPECT_EQ(ring->triangles,
              (std::vector<int>{1, 0, 3, 0, 2, 3, 3, 2, 5, 2, 4, 5, 5, 4, 1, 1, 4, 0}));
    // The second argument is the ring's width, taken inwards: 2 - 0.5 = 1.5.
    EXPECT_NEAR(ring->vertices[0].x, 1.5f, 1e-5f);
    auto rect = GTools::DrawRectangleMesh(2, 4);
    // The rectangle is centred on the origin, so sizes 2 and 4 put its corners at x = ±1 and z =
    // ±2.
    EXPECT_EQ(rect->vertices[1], (engine::Vector3{1, 0, -2}));
    EXPECT_EQ(rect->triangles, (std::vector<int>{0, 3, 2, 0, 1, 3}));

    // Degenerate counts: never negative sizes or indices.
    for (auto mesh : {GTools::DrawSectorMesh(1, 1, 0), GTools::DrawSectorMesh(1, -1, 8),
                      GTools::DrawSectorMesh(1, 0.05f, 8), GTools::DrawSectorMesh(1, NAN, 8)}) {
        // Only the centre vertex remains. For the third mesh, 0.05 * 8 = 0.4 is less than one
        // slice; a negative or NaN share must not turn into a count either.
        EXPECT_EQ(mesh->vertexCount(), 1);
        EXPECT_TRUE(mesh->triangles.empty());
    }
    EXPECT_EQ(GTools::DrawRingMesh(1, 1, 0)->vertexCount(), 0);
    EXPECT_TRUE(GTools::DrawRingMesh(1, 1, -3)->triangles.empty());
}

TEST(GToolsGeometry, AnglesStayInRangeAndNeverNaN) {
    // The arguments are the current angle, the target and the largest step. From 10 to 12 is
    // within 5 and lands exactly on the target; from 30 towards 0 moves one step, to 25.
    EXPECT_FLOAT_EQ(GTools::getRotaAngle(10, 12, 5), 12);
    EXPECT_FLOAT_EQ(GTools::getRotaAngle(30, 0, 5), 25);
    EXPECT_FLOAT_EQ(GTools::getRotaAngle(0, 30, 5), 5);
    EXPECT_FLOAT_EQ(GTools::getVector2Angle({0, 0}), 0);
    EXPECT_FLOAT_EQ(GTools::getVector2Angle({0, -1}), 270);
    EXPECT_NEAR(GTools::getVector2Angle({1, 1}), 45, 1e-4);
    // The square of 1e-30 is too small for a float and becomes 0, so a length computed that way
    // would be 0 and the division by it would spoil the angle.
    EXPECT_FALSE(std::isnan(GTools::getVector2Angle({1e-30f, 0})));
    EXPECT_FLOAT_EQ(GTools::getAngle({0, 0}, {0.0001f, 0}), 0);
    // The angle runs from the first point to the second: (1, 0) lies straight below (1, 1), hence
    // 270 and not 90.
    EXPECT_NEAR(GTools::getAngle({1, 1}, {1, 0}), 270, 1e-4);
    // Here the square overflows to infinity instead.
    EXPECT_FALSE(std::isnan(GTools::getAngle({0, 0}, {3e38f, 1})));
    EXPECT_FLOAT_EQ(GTools::angleF2Z(-10), 350);
    EXPECT_FLOAT_EQ(GTools::angleF2Z(370), 10);
    // Exactly 360 is kept and does not become 0.
    EXPECT_FLOAT_EQ(GTools::angleF2Z(360), 360);
}

TEST(GToolsDevice, OnlyTheThreeImpactsVibrate) {
    auto feedback = std::make_shared<host::RecordingDeviceFeedback>();
    GTools::SetDeviceFeedback(feedback);
    for (int type : {0, 1, 2, 3, 4})
        GTools::Vibration(type);
    GTools::RequestPermission("android.permission.CAMERA");
    // Types 0 and 4 leave no entry, and the permission request goes through the same recorder, in
    // call order.
    EXPECT_EQ(feedback->Calls(),
              (std::vector<std::string>{"haptic:1", "haptic:2", "haptic:3",
                                        "permission:android.permission.CAMERA"}));
    // The recorder is shared by all GTools calls, so it is taken out again before the next test.
    GTools::SetDeviceFeedback(nullptr);
}

TEST(GToolsFiles, WriteReadInfoAndFolders) {
    testing_support::TempDir dir;
    const std::string file = dir.str() + "x/y/z.txt";
    // Empty text writes nothing, so the file must not even exist afterwards.
    GTools::writeFileFromString("", file);
    EXPECT_FALSE(GTools::fileIsExists(file));
    // The writer creates the missing folders x and y. The leading three bytes are a UTF-8 byte
    // order mark, which reading strips.
    GTools::writeFileFromString("\xEF\xBB\xBFhello", file);
    EXPECT_EQ(GTools::readTxtFile(file), "hello");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    // A second write replaces the content; appending would give "helloagain".
    GTools::writeFileFromString("again", file);
    EXPECT_EQ(GTools::readTxtFile(file), "again");

    auto info = GTools::getFileInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Name, "z.txt");
    EXPECT_EQ(info->Extension, ".txt");
    EXPECT_EQ(info->Length, 5);
    EXPECT_EQ(info->DirectoryName, dir.str() + "x/y");
    EXPECT_EQ(info->LastWriteTime.size(), 19u);
    EXPECT_TRUE(info->Exists);
    EXPECT_FALSE(GTools::getFileInfo(dir.str() + "none"));
    EXPECT_EQ(GTools::readTxtFile(dir.str() + "none"), "");

    // createFile on an existing file empties it: it held "again" just before.
    GTools::createFile(file);
    EXPECT_FALSE(GTools::isFileNotEmpty(file));
    GTools::deleteFile(file);
    EXPECT_FALSE(GTools::fileIsExists(file));
    // The path names a file, so only the folders before the last part are made. The backslash
    // separates folders here as well.
    GTools::ensureFolders(dir.str() + "p\\q/r.txt");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p/q"));
    EXPECT_FALSE(std::filesystem::exists(dir / "p/q/r.txt"));
}

TEST(GToolsFiles, AppendsFromFourThreadsKeepEveryLineWhole) {
    testing_support::TempDir dir;
    const std::string folder = dir.str() + "logs";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The folder is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                GTools::addTextToTxt(folder, "cards.txt",
                                     "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                         std::string(100, 'x') + "\n");
        });
    }
    for (auto& th : threads)
        th.join();
    std::istringstream in(GTools::readTxtFile(folder + "/cards.txt"));
    int lines = 0;
    // A line cut by another thread's text would not end in its 100 x's, and the total of 4 * 200 =
    // 800 shows that no append was lost.
    for (std::string line; std::getline(in, line); ++lines)
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, 'x'));
    EXPECT_EQ(lines, 800);

    // cards.txt is a file, so it cannot serve as a folder; the call must return without throwing.
    GTools::addTextToTxt(dir.str() + "logs/cards.txt", "inside-a-file.txt", "x");  // fails quietly
    EXPECT_FALSE(GTools::fileIsExists(dir.str() + "logs/cards.txt/inside-a-file.txt"));
}

}  // namespace

namespace {

// Builds the pair of objects that updateShadowBuffer looks for by name, so both names matter. The
// projector belongs to its child object and goes when that object or its parent is destroyed.
engine::ShadowProjector* MakeProjector() {
    auto* scene = engine::GameObject::Create("Scene3D");
    auto* child = engine::GameObject::Create("ShadowProjector");
    child->transform()->SetParent(scene->transform(), false);
    return child->AddComponent<engine::ShadowProjector>();
}

TEST(GToolsShadow, RebuildsTheProjectorAndLooksAgainWhenItIsGone) {
    host::_l::isPrint = true;
    engine::LogCapture log;
    GTools::updateShadowBuffer();  // none: a warning, nothing else
    EXPECT_TRUE(log.Contains(engine::LogSeverity::Warning, "no ShadowProjector under Scene3D"));

    engine::ShadowProjector* first = MakeProjector();
    GTools::updateShadowBuffer();
    GTools::updateShadowBuffer();
    // Two calls on the same projector give two rebuilds, one per call.
    EXPECT_EQ(first->rebuildCount(), 2);

    // Destroying the parent takes the projector with it, at once, so the next update cannot go on
    // using the first one. The count of 1 on the second projector proves that it was looked up
    // again.
    engine::Object::DestroyImmediate(first->gameObject()->transform()->parent()->gameObject());
    engine::ShadowProjector* second = MakeProjector();
    GTools::updateShadowBuffer();
    EXPECT_EQ(second->rebuildCount(), 1);
    engine::World::DestroyAll();
    host::_l::isPrint = false;
}

}  // namespace
