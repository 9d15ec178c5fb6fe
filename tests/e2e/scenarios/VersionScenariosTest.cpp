// gamehost against the local entrance and content servers: what each answer of the version check
// leads to, from the first start of a fresh install to a current client.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

const std::vector<std::string> kToLogin{"--exit-on-scene", "LoginScene"};
constexpr const char* kLoginLoaded = "scene 'LoginScene' loaded";
constexpr const char* kPopSure = "UpgradeScene/UpgradeDialogLayer/nodePop/BtnPopSure";

int CountWith(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

TEST(StartupScenario, FreshInstallUpgradesRestartsThenStartsCurrentWithAndWithoutStoredGateway) {
    StartupRig rig;
    rig.StartContent();
    LoopbackPort gateway(true);
    rig.StartEntrance(
        {{"version", {{{"data", rig.UpgradeAnswer()}}, {{"data", rig.CurrentAnswer()}}}},
         {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});

    // First start: status 4, the upgrade package and the changed bundle, a restart, status 1,
    // the gateway query and its connection test, the login scene.
    const HostRun fresh = rig.Run(kToLogin);
    ASSERT_EQ(fresh.exitCode, 0) << fresh.output;
    EXPECT_TRUE(fresh.SawInOrder(
        {"RestartApp", "scene 'UpgradeScene' loaded",
         "网络连接测试:127.0.0.1:" + std::to_string(gateway.port()) + ",true", kLoginLoaded}))
        << fresh.output;
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 2u);
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 1u);
    const auto downloads = rig.ContentRequests();
    EXPECT_EQ(CountWith(downloads, "/packages/res_2.zip 200"), 1)
        << ::testing::PrintToString(downloads);
    EXPECT_EQ(CountWith(downloads, "/resdata/"), 1) << ::testing::PrintToString(downloads);

    // Installed, with the gateway stored: one version request, no gateway query, no download.
    const HostRun installed = rig.Run(kToLogin);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_TRUE(installed.Saw(kLoginLoaded)) << installed.output;
    EXPECT_FALSE(installed.Saw("RestartApp"));
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 3u);
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 1u);
    EXPECT_EQ(rig.ContentRequests().size(), downloads.size());

    // The stored gateway forgotten: the current client asks for one again.
    std::string cfg = rig.Read("writable/dynamicCfgData.dat");
    const std::string stored = "\"Port\":" + std::to_string(gateway.port());
    ASSERT_NE(cfg.find(stored), std::string::npos) << cfg;
    cfg.replace(cfg.find(stored), stored.size(), "\"Port\":0");
    rig.Write("writable/dynamicCfgData.dat", cfg);
    const HostRun requery = rig.Run(kToLogin);
    ASSERT_EQ(requery.exitCode, 0) << requery.output;
    EXPECT_TRUE(requery.SawInOrder({"RequestGateway", "网络连接成功，正在加载场景", kLoginLoaded}))
        << requery.output;
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 2u);
    EXPECT_NE(rig.Read("writable/dynamicCfgData.dat").find(stored), std::string::npos);
}

TEST(StartupScenario, ClosedServiceShowsItsNoticeAndQuitsOnTheButton) {
    StartupRig rig;
    rig.StartContent();
    rig.StartEntrance({{"version", {{{"data", {{"status", 2}, {"notice", "停服维护中"}}}}}}});
    const HostRun run = rig.Run({}, std::string("0 button ") + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.SawInOrder({"[dialog] 停服维护中", "application quit"})) << run.output;
    EXPECT_FALSE(run.Saw("--max-seconds")) << run.output;
    EXPECT_FALSE(run.Saw(kLoginLoaded));
    EXPECT_TRUE(rig.EntranceRequests(0, "gateway").empty());
    EXPECT_TRUE(rig.ContentRequests().empty());
}

}  // namespace
}  // namespace e2e
