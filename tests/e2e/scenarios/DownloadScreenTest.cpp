// gamehost on an installed client whose scripts load a bundle on demand, with no progress
// callback: the download screen's line and bar on the terminal, its error panel when the
// content server fails, and its retry, which restarts the host.

#include <gtest/gtest.h>

#include <string>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

constexpr const char* kHero = "platform/res/model/hero.ab";
// The bundle's file: the MD5 of its name with "/" as "_", in a folder named by its first two
// digits (checked against the installed manifest below).
constexpr const char* kHeroFile = "fa/fa2851fd7f249fff874b1271551e2955.abc";
constexpr const char* kRetry = "Canvas/ResourceDownloadUi/errorNode/btnTry";

TEST(DownloadScreen, AFailedOnDemandBundleShowsTheErrorPanelAndTheRetryDownloadsItWithTheScreen) {
    StartupRig rig;
    // The bundle's first request fails with 500; the next arrives slowly (252 bytes at 100
    // bytes a second), so the screen shows the manager's count and speed.
    const nlohmann::json faults = {{"paths",
                                    {{std::string("/resdata/") + kHeroFile,
                                      {{{"status", 500}}, {{"rateBytesPerSec", 100}}}}}}};
    ASSERT_NO_FATAL_FAILURE(rig.StartContent(faults.dump()));
    LoopbackPort gateway{true};
    rig.StartEntrance(
        {{"version", {{{"data", rig.UpgradeAnswer()}}, {{"data", rig.CurrentAnswer()}}}},
         {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
    const HostRun install = rig.Run(kToLogin);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const auto manifest = nlohmann::json::parse(rig.Read("writable/res_crc.txt"));
    std::string fileName;
    for (const auto& entry : manifest["data"])
        if (entry["Name"] == kHero) fileName = entry["FileName"].get<std::string>();
    ASSERT_EQ(fileName, kHeroFile);

    rig.AddEnv(std::string("SAMPLE_ON_DEMAND_BUNDLE=") + kHero);
    const std::string loaded = std::string("sample: bundle ") + kHero + " loaded";
    const HostRun run = rig.Run({}, std::string("0 button ") + kRetry + "\n", loaded, 40);
    EXPECT_TRUE(run.SawInOrder(
        {"sample: loading the bundle", "[download] ",
         "[dialog] 资源[platform/res/model/hero.ab]下载异常，请检查网络环境或点击确定重试",
         std::string("(button ") + kRetry + ")", "RestartApp", "scene 'UpgradeScene' loaded",
         kLoginLoaded, "sample: loading the bundle", "[download] 1/1 ", "B/S",
         "ResourceDownloadUi Hide", loaded}))
        << run.output;
    EXPECT_EQ(CountContaining(rig.ContentRequests(), std::string(kHeroFile) + " 500"), 1);
    EXPECT_EQ(CountContaining(rig.ContentRequests(), std::string(kHeroFile) + " 200"), 1);
}

}  // namespace
}  // namespace e2e
