/*
 * Drives PackageRelease's start-up routines over a temporary folder tree: one compares the
 * packaged build stamp with the remembered one, the others check files against a CRC list and wipe
 * the writable folder when a file fails. The fixture points folders and preferences at the
 * temporary directory and steps the routine scheduler by hand, which makes frames countable. A
 * test first lays out files and preferences, then runs a routine to its end, and then looks at
 * what is left on disk, in the preferences and in the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/core/GameMgr.h"
#include "host/logging/_l.h"
#include "host/upgrade/PackageRelease.h"
#include "host/util/CrcUtil.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace {

using host::PackageRelease;
namespace fs = std::filesystem;

class PackageReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(dir_, {});
        testing_support::HostSandbox::FreshGameMgr([] { return std::string("test"); });
        host::GameMgr::Instance();
        // In this mode the routines do their work; under "FileSystem" they leave the files alone.
        // The mode is shared by the whole process and one test below changes it, so it is set
        // again for each test.
        host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
        ASSERT_TRUE(engine::Prefs::Open(dir_.str() + "prefs/prefs.db"));
        fs::create_directories(dir_.path() / "writable");
        fs::create_directories(dir_.path() / "packaged");
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }

    // Runs the routine frame by frame until it ends; the number of frames it took.
    int Run(engine::Routine routine) {
        auto handle = engine::RoutineScheduler::Start(0, std::move(routine));
        // The limit is real time, while the scheduler's clock is made up from the frame number. A
        // routine that never ends leaves the loop after 5 s and fails the check below instead of
        // hanging the run.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int frames = 0;
        while (handle.IsRunning() && std::chrono::steady_clock::now() < limit) {
            ++frame_;
            ++frames;
            // Game time is 0.02 s per frame however long the frame really took, so 50 frames make
            // one second.
            engine::RoutineScheduler::SetClock(frame_, frame_ * 0.02, frame_ * 0.02);
            engine::RoutineScheduler::RunFramePhase();
            // Both phases run in each frame, as a routine may be waiting for either one.
            engine::RoutineScheduler::RunEndOfFramePhase();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(handle.IsRunning());
        return frames;
    }
    void WriteWritable(const std::string& name, const std::string& text) {
        dir_.Write("writable/" + name, text);
    }
    bool Writable(const std::string& name) const {
        return fs::exists(dir_.path() / "writable" / name);
    }
    // The decimal text of the checksum, in the form a CRC list carries it.
    static std::string Crc(const std::string& text) {
        return std::to_string(host::CrcUtil::Crc32(text));
    }

    testing_support::TempDir dir_;
    engine::LogCapture capture_;
    // Counts on over all Run calls of one test, so the scheduler's clock does not go back when a
    // second routine is run. The slice test also stamps its messages with it.
    std::int64_t frame_ = 0;
};

TEST_F(PackageReleaseTest, NewPackageDetection) {
    // `remembered` is the stamp of the last start, with nullptr for no entry at all.
    // `configDeleted` covers just the two configuration files, while `wiped` means the whole
    // writable folder and the preferences. The "empty stamp" row counts as a new package although
    // "" equals the remembered "".
    struct Case {
        const char* what;
        const char* stampFile;  // nullptr: no res.txt
        const char* remembered;
        bool configDeleted;
        bool wiped;
        const char* buildTicks;
        const char* storedTicks;
    } cases[] = {
        {"same stamp", "20240601120000000", "20240601120000000", false, false, "20240601120000000",
         "20240601120000000"},
        {"new stamp", "20240701120000000", "20240601120000000", true, false, "20240701120000000",
         "20240701120000000"},
        {"first start", "20240701120000000", nullptr, true, false, "20240701120000000",
         "20240701120000000"},
        {"empty stamp", "", "", true, false, "", ""},
        {"unreadable stamp", nullptr, "20240601120000000", false, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Prefs::DeleteAll();
        if (c.remembered) engine::Prefs::SetString("resTicks", c.remembered);
        // The stamp of the previous row has to go first, since a row with a null `stampFile`
        // writes none and must find the file missing.
        fs::remove(dir_.path() / "packaged/res.txt");
        if (c.stampFile) dir_.Write("packaged/res.txt", c.stampFile);
        // A readable manifest. Without it a new stamp leads to a wipe, as the next test shows, and
        // not just to the loss of the configuration files.
        dir_.Write("packaged/constRes.dat", "[]");
        fs::create_directories(dir_.path() / "writable");
        WriteWritable("dynamicCfgData.dat", "{}");
        WriteWritable("constantCfgData.dat", "{}");
        WriteWritable("keep.txt", "x");
        engine::Prefs::SetString("other", "1");
        // A marker that no row expects, so BuildTicks must be written in each case, even if only
        // with the empty text.
        host::GameMgr::Instance().BuildTicks = "unset";

        PackageRelease release;
        Run(release.DelDownloadResInNewPacket());
        // `ticks` keeps the remembered stamp, not the packaged one: in the "new stamp" row it is
        // 20240601120000000 while the preferences already hold 20240701120000000.
        EXPECT_EQ(release.ticks, c.remembered ? c.remembered : "");
        EXPECT_EQ(!Writable("dynamicCfgData.dat") && !Writable("constantCfgData.dat"),
                  c.configDeleted || c.wiped);
        // keep.txt and the "other" key belong to no configuration, so they tell a full wipe from a
        // plain deletion of the two files.
        EXPECT_EQ(!Writable("keep.txt"), c.wiped);
        EXPECT_EQ(!engine::Prefs::HasKey("other"), c.wiped);
        EXPECT_EQ(host::GameMgr::Instance().BuildTicks, c.buildTicks);
        // The default "absent" tells a missing key from a stored empty text, which the last two
        // rows expect.
        EXPECT_EQ(engine::Prefs::GetString("resTicks", "absent"), c.storedTicks);
    }
    EXPECT_TRUE(capture_.Contains(engine::LogSeverity::Error, "读取游戏打包时间异常"));
}

TEST_F(PackageReleaseTest, NewPackageWithAnUnreadablePackageManifestWipes) {
    // There is a stamp but no constRes.dat, and no stamp is remembered, so the package is new and
    // its manifest cannot be read.
    dir_.Write("packaged/res.txt", "20240701120000000");
    WriteWritable("keep.txt", "x");
    PackageRelease release;
    Run(release.DelDownloadResInNewPacket());
    EXPECT_FALSE(Writable("keep.txt"));
    EXPECT_FALSE(engine::Prefs::HasKey("resTicks"));  // the next start is a new package again
}

TEST_F(PackageReleaseTest, CheckListIsWorkedThroughInSlicesOf30Milliseconds) {
    // Every reading of the stopwatch advances it by 11 ms, so each slice holds three files.
    std::int64_t now = 0;
    PackageRelease release([&now] { return now += 11; });
    std::string list = "{";
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteWritable("data/" + name, name);
        if (i > 1) list += ",";
        // Both forms of the value: a number and a text of digits.
        list += "\"data/" + name + "\":" + (i % 2 ? Crc(name) : "\"" + Crc(name) + "\"");
    }
    WriteWritable("db_crc.txt", list + "}");

    std::vector<std::pair<std::string, std::int64_t>> messages;
    int status = 0;
    // The message callback also notes the fixture's frame number, which Run advances before it
    // resumes the routine.
    const int frames =
        Run(release.ReleaseScript([&](std::string m) { messages.emplace_back(m, frame_); }, {},
                                  [&](int s) { status = s; }, 0));
    EXPECT_EQ(status, 1);
    // One opening message and four slices: 33 is the first multiple of 11 above 30, so ten files
    // are worked through as 3, 3, 3 and 1.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].first, "校验文件中。。。");
    EXPECT_EQ(messages[1].first, "校验资源文件中(3/10)");
    EXPECT_EQ(messages[2].first, "校验资源文件中(6/10)");
    EXPECT_EQ(messages[3].first, "校验资源文件中(9/10)");
    EXPECT_EQ(messages[4].first, "校验资源文件中(10/10)");
    for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_GT(messages[i].second, messages[i - 1].second) << "each slice ends a frame";
    }
    EXPECT_GE(frames, 5);
    EXPECT_FALSE(Writable("db_crc.txt"));  // a verified list is deleted
    EXPECT_TRUE(Writable("data/f1.txt"));
}

TEST_F(PackageReleaseTest, CheckListOutcomes) {
    WriteWritable("a.txt", "alpha");
    fs::create_directories(dir_.path() / "outside");
    dir_.Write("outside/secret.txt", "secret");  // beside the writable folder, CRC matches
    fs::create_symlink(dir_.path() / "outside", dir_.path() / "writable/link");
    // `list` is written out as it stands. A missing file passes only when "0" is expected for it,
    // and "0" before the digits changes nothing, so values compare as numbers. The three rows that
    // reach secret.txt give its true CRC, so it is the path that makes them fail.
    struct Case {
        const char* what;
        std::string list;
        bool failed;
    } cases[] = {
        {"all match", "{\"a.txt\":" + Crc("alpha") + "}", false},
        {"empty list", "{}", false},
        {"missing file expected as \"0\"", "{\"none.txt\":\"0\"}", false},
        {"missing file", "{\"none.txt\":123}", true},
        {"second of three differs", "{\"a.txt\":" + Crc("alpha") + ",\"a.txt \":1,\"b.txt\":2}",
         true},
        {"leading zero text", "{\"a.txt\":\"0" + Crc("alpha") + "\"}", false},
        {"climbs out of the folder", "{\"../outside/secret.txt\":" + Crc("secret") + "}", true},
        {"absolute path", "{\"" + dir_.str() + "outside/secret.txt\":" + Crc("secret") + "}", true},
        {"through a link", "{\"link/secret.txt\":" + Crc("secret") + "}", true},
        {"not an object", "[1,2]", true},
        {"not JSON", "{a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each row, because a list that passes is deleted.
        WriteWritable("db_crc.txt", c.list);
        PackageRelease release;
        int calls = 0;
        bool failed = false;
        // The comma stores the result and counts the call. The callback must come exactly once,
        // also when the list cannot be parsed.
        Run(release.CheckFileCrc({}, "db_crc.txt", [&](bool f) { failed = f, ++calls; }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(Writable("db_crc.txt"), c.failed) << "kept only when a file failed";
    }
    EXPECT_TRUE(capture_.Contains("文件校验不一致，"));
}

TEST_F(PackageReleaseTest, AFailedFileWipesAndFinishesWith100) {
    WriteWritable("a.txt", "alpha");
    WriteWritable("db_crc.txt", "{\"a.txt\":1}");
    engine::Prefs::SetString("resTicks", "20240601120000000");
    PackageRelease release;
    int status = 0;
    Run(release.ReleaseScript(
        {}, {}, [&](int s) { status = s; }, 0.05f));
    // 100 reports the failure where 1 reports success. Before that the writable folder was wiped
    // and the stamp forgotten, so the next start sees a new package.
    EXPECT_EQ(status, 100);
    EXPECT_FALSE(Writable("a.txt"));
    EXPECT_FALSE(engine::Prefs::HasKey("resTicks"));
}

TEST_F(PackageReleaseTest, NoListOrNotPackedPassesWithoutTouchingFiles) {
    PackageRelease release;
    int status = 0;
    Run(release.ReleaseScript(
        {}, {}, [&](int s) { status = s; }, 0));
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(capture_.Contains("未发现校验文件："));

    // The files laid out here would matter in the packed mode: a.txt does not exist but is listed
    // with CRC 1, and the stamp is new. That all of them survive shows that the mode is looked at
    // before anything is deleted.
    host::GameMgr::RunModeData().ResourceMode = "FileSystem";
    WriteWritable("db_crc.txt", "{\"a.txt\":1}");
    dir_.Write("packaged/res.txt", "20240701120000000");
    WriteWritable("dynamicCfgData.dat", "{}");
    // Back to 0, so that the 1 left by the first run cannot stand in for the second.
    status = 0;
    std::vector<std::string> messages;
    Run(release.ReleaseScript([&](std::string m) { messages.push_back(m); }, {},
                              [&](int s) { status = s; }, 0));
    Run(release.DelDownloadResInNewPacket());
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Writable("db_crc.txt"));
    EXPECT_TRUE(Writable("dynamicCfgData.dat"));
    EXPECT_FALSE(engine::Prefs::HasKey("resTicks"));
}

}  // namespace
