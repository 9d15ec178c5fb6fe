/*
 * Checks AppMgr's network level and its clean-up of configuration and downloaded files inside a
 * temporary folder. A test writes files under packaged/ and writable/, calls a static function and
 * then looks at what is left on disk. The clean-up of downloads is a routine, so a helper starts
 * it and runs the scheduler's phases by hand, without an App. The sandbox is entered before a test
 * and left after it because the folders it sets are shared state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine/platform/PlatformInfo.h"
#include "engine/prefs/Prefs.h"
#include "engine/routine/RoutineScheduler.h"
#include "host/config/AppMgr.h"
#include "host/resources/ResManifest.h"
#include "host/util/FileUtils.h"
#include "support/TempDir.h"
#include "support/host/HostSandbox.h"

namespace host {
namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

class AppMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::HostSandbox::Enter(
            dir, {"data/", "packaged/", "writable/", {"writable", "packaged"}, false});
    }
    void TearDown() override { testing_support::HostSandbox::Leave(); }

    // Runs the routine until it ends (it waits for the end of one frame).
    bool RunDelDownloadInPacket() {
        // The callback writes to this local, so the routine must have ended before the helper
        // returns; the expectation after the loop checks that.
        bool errored = false;
        auto handle = engine::RoutineScheduler::Start(
            0, AppMgr::DelDownloadInPacket([&] { errored = true; }));
        // Three rounds are more than the one frame needed, and the limit turns a stuck routine
        // into a failure instead of a hang. Both phases run in frame order, as the wait is only
        // over in the end-of-frame phase.
        for (int i = 0; i < 3 && engine::RoutineScheduler::IsRunning(handle); ++i) {
            engine::RoutineScheduler::RunFramePhase();
            engine::RoutineScheduler::RunEndOfFramePhase();
        }
        EXPECT_FALSE(engine::RoutineScheduler::IsRunning(handle));
        return !errored;
    }

    // Tests vary just the name, which identifies a bundle, and resName, which is its file's path
    // below resdata/. The other fields are filler.
    static DynamicResData Record(const std::string& name, const std::string& resName) {
        return {name, resName, "123", "v1/", 0};
    }

    TempDir dir;
};

TEST_F(AppMgrTest, AppNetLevelMapsReachability) {
    using R = engine::NetworkReachability;
    const std::pair<R, int> cases[] = {
        {R::NotReachable, 0}, {R::ViaLocalAreaNetwork, 1}, {R::ViaCarrierDataNetwork, 2}};
    for (const auto& [reachability, level] : cases) {
        engine::PlatformInfo::SetReachabilityOverride(reachability);
        EXPECT_EQ(AppMgr::AppNetLevel(), level);
    }
}

TEST_F(AppMgrTest, DelCfgFileRemovesBothFiles) {
    dir.Write("writable/constantCfgData.dat", "cfg");
    dir.Write("writable/dynamicCfgData.dat", "{}");
    // An unrelated file shows that the two configuration files are deleted by name and the folder
    // is not emptied.
    dir.Write("writable/keep.txt", "x");
    EXPECT_TRUE(AppMgr::DelCfgFile());
    EXPECT_FALSE(fs::exists(dir / "writable/constantCfgData.dat"));
    EXPECT_FALSE(fs::exists(dir / "writable/dynamicCfgData.dat"));
    EXPECT_TRUE(fs::exists(dir / "writable/keep.txt"));
    EXPECT_TRUE(AppMgr::DelCfgFile());  // nothing left to delete is no failure
}

TEST_F(AppMgrTest, DelAllFileWipesPreferencesAndWritableFolder) {
    // The preferences database lies outside writable/, so wiping that folder alone would not
    // remove the key.
    ASSERT_TRUE(engine::Prefs::Open((dir / "prefs/prefs.db").string()));
    engine::Prefs::SetString("memberId", "42");
    dir.Write("writable/resdata/ab/file.abc", "bundle");
    dir.Write("writable/dynamicCfgData.dat", "{}");
    EXPECT_TRUE(AppMgr::DelAllFile());
    EXPECT_FALSE(engine::Prefs::HasKey("memberId"));
    // Either outcome counts as wiped: the folder removed, or left empty.
    EXPECT_TRUE(!fs::exists(dir / "writable") || fs::is_empty(dir / "writable"));
}

TEST_F(AppMgrTest, DelDownloadInPacketForgetsPackagedBundles) {
    // The packaged copy has another resName than the downloaded one, aa/packaged.abc against
    // 22/m.abc, so the match has to be made by Name.
    DynamicResMap packaged({Record("script/main.ab", "aa/packaged.abc")});
    dir.Write("packaged/constRes.dat", ResManifest::WriteResList(packaged));
    DynamicResMap downloaded({Record("ui/a.ab", "11/a.abc"), Record("script/main.ab", "22/m.abc"),
                              Record("ui/b.ab", "33/b.abc")});
    dir.Write("writable/downloadRes.dat", ResManifest::WriteResList(downloaded));
    dir.Write("writable/resdata/22/m.abc", "old");
    dir.Write("writable/resdata/11/a.abc", "keep");

    EXPECT_TRUE(RunDelDownloadInPacket());
    auto left = ResManifest::ParseResList(dir.Read("writable/downloadRes.dat"));
    ASSERT_EQ(left.kind, ResManifest::ListKind::Records);
    // Of three download records the packaged one is dropped and the other two keep their order.
    // Its file goes with it, while the file of ui/a.ab stays.
    ASSERT_EQ(left.records.size(), 2u);
    EXPECT_EQ(left.records[0].Name, "ui/a.ab");
    EXPECT_EQ(left.records[1].Name, "ui/b.ab");
    EXPECT_FALSE(fs::exists(dir / "writable/resdata/22/m.abc"));
    EXPECT_TRUE(fs::exists(dir / "writable/resdata/11/a.abc"));
}

TEST_F(AppMgrTest, DelDownloadInPacketLeavesRecordUntouchedWhenNothingIsPackaged) {
    dir.Write("packaged/constRes.dat",
              ResManifest::WriteResList(DynamicResMap({Record("other.ab", "aa/o.abc")})));
    const std::string text =
        ResManifest::WriteResList(DynamicResMap({Record("ui/a.ab", "11/a.abc")}));
    dir.Write("writable/downloadRes.dat", text);
    // Equal text could not tell an untouched file from one rewritten with the same content, so the
    // inode is compared too.
    struct stat before {};
    ASSERT_EQ(stat((dir / "writable/downloadRes.dat").c_str(), &before), 0);

    EXPECT_TRUE(RunDelDownloadInPacket());
    struct stat after {};
    ASSERT_EQ(stat((dir / "writable/downloadRes.dat").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // an atomic rewrite would replace the file
    EXPECT_EQ(dir.Read("writable/downloadRes.dat"), text);
}

TEST_F(AppMgrTest, DelDownloadInPacketReportsUnreadablePackageList) {
    EXPECT_FALSE(RunDelDownloadInPacket());  // no constRes.dat
    // A list that cannot be parsed is reported through the error callback just like a missing one,
    // while an empty list is valid and gives no error.
    dir.Write("packaged/constRes.dat", "{not a list");
    EXPECT_FALSE(RunDelDownloadInPacket());
    // A missing download record is nothing to clean up.
    dir.Write("packaged/constRes.dat", "[]");
    EXPECT_TRUE(RunDelDownloadInPacket());
    EXPECT_FALSE(fs::exists(dir / "writable/downloadRes.dat"));
}

}  // namespace
}  // namespace host
