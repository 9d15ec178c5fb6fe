// The log monitor sender as the start-up code wires it: a monitor's "DebugPath" reaches the
// search paths and the run mode on the main thread, at the next frame, and a missing folder
// changes nothing.

#include <thread>

#include "ScenesFixture.h"
#include "engine/prefs/Prefs.h"
#include "host/logging/LogSender.h"
#include "support/MonitorPeer.h"

namespace scenes_test {
namespace {

class LogMonitorHooksTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        ASSERT_TRUE(engine::Prefs::Open((dir_ / "prefs.db").string()));
    }
    void TearDown() override {
        host::LogSender::Dispose();
        engine::Prefs::Close();
        ScenesTest::TearDown();
    }
    // Waits (without stepping frames) until the log holds `fragment`.
    bool Logged(const std::string& fragment) {
        for (int i = 0; i < 500; ++i) {
            if (log_.Contains(fragment)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(LogMonitorHooksTest, DebugPathAppliesAtTheNextFrameOnlyForAFolder) {
    testing_support::MonitorPeer peer;
    engine::Prefs::SetString(host::LogSender::kMonitorPref, peer.address());
    host::GameMgr& game = host::GameMgr::Instance();
    host::GameMgr::RunModeData().ResourceMode = "VirtualSystem";
    host::LogSender::Instance().Init();
    ASSERT_TRUE(peer.WaitConnected());
    const std::vector<std::string> before = game.SearchPaths;

    peer.SendCommand("DebugPath", host::DebugPathData{(dir_ / "missing").string()});
    ASSERT_TRUE(Logged("is not a folder"));
    app_.Step(2, 0.02f);
    EXPECT_EQ(game.SearchPaths, before);
    EXPECT_EQ(host::GameMgr::RunModeData().ResourceMode, "VirtualSystem");

    std::filesystem::create_directories(dir_ / "dev");
    peer.SendCommand("DebugPath", host::DebugPathData{(dir_ / "dev").string()});
    ASSERT_TRUE(Logged("DebugPath:" + (dir_ / "dev").string()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(game.SearchPaths, before);  // not from the monitor's thread
    app_.Step(1, 0.02f);
    ASSERT_GE(game.SearchPaths.size(), 2u);
    EXPECT_EQ(game.SearchPaths[0], dir_.str() + "dev/StreamingAssets/");
    EXPECT_EQ(game.SearchPaths[1], dir_.str() + "dev/Modular/");
    EXPECT_EQ(host::GameMgr::RunModeData().ResourceMode, "FileSystem");
}

}  // namespace
}  // namespace scenes_test
