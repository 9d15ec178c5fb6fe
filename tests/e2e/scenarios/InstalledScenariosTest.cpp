// gamehost on an installed client against the local entrance and content servers: the entrance
// attempts, the gateway limit, the file check and the finishing step of the start-up.

#include <gtest/gtest.h>

#include <string>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

// A client installed from content version 2 by a first start (status 4, restart, status 1,
// gateway), served by entrance server 0.
class InstalledClient : public ::testing::Test {
protected:
    void Install(StartupRig& rig) {
        ASSERT_NO_FATAL_FAILURE(rig.StartContent());
        rig.StartEntrance(
            {{"version", {{{"data", rig.UpgradeAnswer()}}, {{"data", rig.CurrentAnswer()}}}},
             {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
        const HostRun install = rig.Run(kToLogin);
        ASSERT_EQ(install.exitCode, 0) << install.output;
        ASSERT_TRUE(install.Saw(kLoginLoaded)) << install.output;
    }

    // Edits the stored dynamic configuration of the client.
    static void EditStoredCfg(StartupRig& rig, const std::string& from, const std::string& to) {
        ASSERT_TRUE(rig.Edit("writable/dynamicCfgData.dat", from, to))
            << rig.Read("writable/dynamicCfgData.dat");
    }

    LoopbackPort gateway{true};
};

TEST_F(InstalledClient, StoredEntranceIndexFailsStraightToTheRetryDialogThenTheFirstAnswers) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(Install(rig));
    LoopbackPort dead(false);
    const std::string live = rig.StartEntrance({{"version", {{{"data", rig.CurrentAnswer()}}}}});
    rig.UseEntrances({live, "http://127.0.0.1:" + std::to_string(dead.port()) + "/interface"});
    ASSERT_NO_FATAL_FAILURE(EditStoredCfg(rig, "\"UpgradeServerTag\":0", "\"UpgradeServerTag\":1"));

    const HostRun run = rig.Run(kToLogin, std::string("0 button ") + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.SawInOrder({"网络异常，正在重试中", "[dialog] 网络连接失败或连接超时，请重试。",
                                "正在重试中，请稍候", kLoginLoaded}))
        << run.output;
    // The first entrance was asked only after the button, once.
    EXPECT_EQ(rig.EntranceRequests(1, "version").size(), 1u);
    EXPECT_NE(rig.Read("writable/dynamicCfgData.dat").find("\"UpgradeServerTag\":0"),
              std::string::npos);
}

TEST_F(InstalledClient, ThreeFailedGatewayAnswersGiveUpAndTheLoginSceneStillLoads) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(Install(rig));
    ASSERT_NO_FATAL_FAILURE(
        EditStoredCfg(rig, "\"Port\":" + std::to_string(gateway.port()), "\"Port\":0"));
    LoopbackPort refusing(false);
    // A gateway that refuses the connection test, then two failed answers.
    rig.StartEntrance({{"version", {{{"data", rig.CurrentAnswer()}}}},
                       {"gateway",
                        {{{"data", StartupRig::GatewayAnswer(refusing.port())}},
                         {{"ret", 0}, {"msg", "busy"}},
                         {{"ret", 0}, {"msg", "busy"}}}}});

    const HostRun run = rig.Run(kToLogin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.SawInOrder({"网关连接失败，正在重试中", "[toast] 网关服务器连接失败",
                                "网关连接失败，正在加载场景", kLoginLoaded}))
        << run.output;
    EXPECT_EQ(rig.EntranceRequests(1, "gateway").size(), 3u);
    EXPECT_NE(rig.Read("writable/dynamicCfgData.dat").find("\"Port\":0"), std::string::npos);
}

TEST_F(InstalledClient, FailedFileCheckWipesTheStoredStateAndItsDialogRestartsAFreshInstall) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(Install(rig));
    // The check list names a file whose checksum does not match.
    rig.Write("writable/db_crc.txt", R"({"res_crc.txt": 1})");
    rig.StartEntrance(
        {{"version", {{{"data", rig.UpgradeAnswer()}}, {{"data", rig.CurrentAnswer()}}}},
         {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});

    const HostRun run = rig.Run(kToLogin, std::string("0 button ") + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The dialog comes before any version request; after its button the client starts like a
    // first installation: no stored configuration, the upgrade package again.
    EXPECT_TRUE(run.SawInOrder({"文件校验不一致", "[dialog] 游戏文件校验失败,请退出游戏后重试",
                                "RestartApp", "未发现动态配置文件", "RestartApp", kLoginLoaded}))
        << run.output;
    EXPECT_EQ(rig.EntranceRequests(1, "version").size(), 2u);
    EXPECT_EQ(rig.EntranceRequests(1, "gateway").size(), 1u);
    EXPECT_EQ(CountContaining(rig.ContentRequests(), "/packages/res_2.zip 200"), 2);
}

TEST_F(InstalledClient, FinishingStepFetchesAStaleDownloadedBundleAgain) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(Install(rig));
    const std::string record = rig.Read("writable/downloadRes.dat");
    const auto records = nlohmann::json::parse(record);
    ASSERT_EQ(records.size(), 1u) << record;
    ASSERT_EQ(records[0]["Name"], "script/frame.ab");
    // The record of an older download: the checksum of the packaged version 1.
    std::string oldCrc;
    const auto packaged = nlohmann::json::parse(rig.Read("v1/upgrade/res_crc.txt"));
    for (const auto& entry : packaged["data"])
        if (entry["Name"] == "script/frame.ab") oldCrc = entry["FileCrc"];
    ASSERT_FALSE(oldCrc.empty());
    ASSERT_TRUE(rig.Edit("writable/downloadRes.dat", "\"Crc\":" + records[0]["Crc"].dump(),
                         "\"Crc\":\"" + oldCrc + "\""));
    const std::size_t before = rig.ContentRequests().size();

    const HostRun run = rig.Run(kToLogin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(
        run.SawInOrder({"资源:script/frame.ab,服务端 crc:", "加载登录场景中", kLoginLoaded}))
        << run.output;
    const auto requests = rig.ContentRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), "/resdata/" + records[0]["ResName"].get<std::string>() + " 200");
    EXPECT_EQ(nlohmann::json::parse(rig.Read("writable/downloadRes.dat"))[0]["Crc"],
              records[0]["Crc"]);
}

TEST_F(InstalledClient, CedarVariantLoadsItsSkinsFiveBundlesBesideTheThirtyTwo) {
    const std::vector<std::string> skin{
        "skins/cedar/res/audio_res.ab", "skins/cedar/res/upgrade_res.ab",
        "skins/cedar/res/upgrade_pfb.ab", "skins/cedar/res/login_res.ab",
        "skins/cedar/res/login_pfb.ab"};
    StartupRig rig("Cedar", skin);
    ASSERT_NO_FATAL_FAILURE(Install(rig));
    const HostRun run = rig.Run(kToLogin);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.Saw("game tag Cedar")) << run.output;
    EXPECT_EQ(rig.EntranceRequests(0, "version").back()["request"]["data"]["productTag"], "Cedar");
    // The finishing step loads the 32 core bundles and the skin's five (two of which the upgrade
    // screen loaded already for its background).
    EXPECT_TRUE(run.Saw("异步加载progress:37/37")) << run.output;
    for (const auto& bundle : skin)
        EXPECT_TRUE(run.Saw("/37，" + bundle + "\n")) << bundle;
}

}  // namespace
}  // namespace e2e
