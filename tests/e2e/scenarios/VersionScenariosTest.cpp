// gamehost against the local entrance and content servers: what each answer of the version check
// leads to, from the first start of a fresh install to a current client.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

// Three runs share one rig, so each begins with the state the previous one stored. The request
// counts are totals over all runs: version requests go from 2 to 3 and gateway queries from 1 to
// 2.
TEST(StartupScenario, FreshInstallUpgradesRestartsThenStartsCurrentWithAndWithoutStoredGateway) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    LoopbackPort gateway(true);
    // Two version answers are listed but later runs ask again, so those runs depend on the current
    // answer being repeated.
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
    EXPECT_TRUE(fresh.Saw("异步加载progress:32/32")) << fresh.output;  // the core bundles
    // One request before the restart and one after it.
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 2u);
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 1u);
    const auto downloads = rig.ContentRequests();
    EXPECT_EQ(CountContaining(downloads, "/packages/res_2.zip 200"), 1)
        << ::testing::PrintToString(downloads);
    EXPECT_EQ(CountContaining(downloads, "/resdata/"), 1) << ::testing::PrintToString(downloads);

    // Installed, with the gateway stored: one version request, no gateway query, no download.
    const HostRun installed = rig.Run(kToLogin);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_TRUE(installed.Saw(kLoginLoaded)) << installed.output;
    EXPECT_FALSE(installed.Saw("RestartApp"));
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 3u);
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 1u);
    // An unchanged total shows that the second run downloaded nothing.
    EXPECT_EQ(rig.ContentRequests().size(), downloads.size());

    // The stored gateway forgotten: the current client asks for one again.
    const std::string stored = "\"Port\":" + std::to_string(gateway.port());
    // Fatal on purpose: if the port were not found in the file, the next run would start with its
    // gateway still stored and prove nothing about asking again.
    ASSERT_TRUE(rig.Edit("writable/dynamicCfgData.dat", stored, "\"Port\":0"))
        << rig.Read("writable/dynamicCfgData.dat");
    const HostRun requery = rig.Run(kToLogin);
    ASSERT_EQ(requery.exitCode, 0) << requery.output;
    EXPECT_TRUE(requery.SawInOrder({"RequestGateway", "网络连接成功，正在加载场景", kLoginLoaded}))
        << requery.output;
    EXPECT_EQ(rig.EntranceRequests(0, "gateway").size(), 2u);
    // The port is back in the file, so the new answer was stored as well as used.
    EXPECT_NE(rig.Read("writable/dynamicCfgData.dat").find(stored), std::string::npos);
}

// Run gets no stop text, so an exit code of 0 has to come from the host ending by itself after the
// button press.
TEST(StartupScenario, ClosedServiceShowsItsNoticeAndQuitsOnTheButton) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    rig.StartEntrance({{"version", {{{"data", {{"status", 2}, {"notice", "停服维护中"}}}}}}});
    const HostRun run = rig.Run({}, std::string("0 button ") + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.SawInOrder({"[dialog] 停服维护中", "application quit"})) << run.output;
    // Keeps an exit at the time limit from passing as the quit the button should cause.
    EXPECT_FALSE(run.Saw("--max-seconds")) << run.output;
    EXPECT_FALSE(run.Saw(kLoginLoaded));
    EXPECT_TRUE(rig.EntranceRequests(0, "gateway").empty());
    EXPECT_TRUE(rig.ContentRequests().empty());
}

// The `installFile` entry decides the route: without it the host opens `fileUrl` in the browser,
// with it the host downloads and checks the package itself. Every case gets a fresh rig, so no
// download or stored state carries over.
TEST(StartupScenario, NewInstallerOpensTheBrowserOrDownloadsVerifiesAndInstalls) {
    struct Case {
        const char* name;
        bool installFile;
        bool crcErrorFirst;  // the first download arrives damaged; the dialog's button retries
    };
    for (const Case& c : {Case{"browser", false, false}, Case{"in-app", true, false},
                          Case{"crc error, retry", true, true}}) {
        SCOPED_TRACE(c.name);
        StartupRig rig;
        // The fault list has a single entry, which damages the first download only; the retry
        // receives the intact file.
        ASSERT_NO_FATAL_FAILURE(rig.StartContent(
            c.crcErrorFirst ? R"({"paths":{"/installer/app.apk":[{"wrongBytes":true}]}})" : ""));
        std::string apk;
        // Gives a repeatable binary pattern of 0, 7, 14 and so on, wrapping at 251: index 36 gives
        // 252 % 251 = 1. It includes zero bytes, so the final comparison would notice text-style
        // handling of the data.
        for (int i = 0; i < 50000; ++i)
            apk += static_cast<char>(i * 7 % 251);
        const std::int64_t crc = rig.Serve("installer/app.apk", apk);
        nlohmann::json answer = {
            {"status", 3}, {"notice", "发现新版本"}, {"fileUrl", "https://example.com/app"}};
        if (c.installFile)
            answer["installFile"] = {{"size", apk.size()},
                                     {"urlPath", rig.ContentUrl()},
                                     {"path", "installer/"},
                                     {"name", "app.apk"},
                                     {"crc", crc}};
        rig.StartEntrance({{"version", {{{"data", answer}}}}});

        std::string input = std::string("0 button ") + kNoticeSure + "\n";
        // The second press answers the error dialog, which appears only when the first download is
        // damaged.
        if (c.crcErrorFirst) input += std::string("0 button ") + kPopSure + "\n";
        // Each route waits for its own last message, after which Run stops the host.
        const HostRun run =
            rig.Run({}, input, c.installFile ? "[install] " : "跳转到网页 下载地址:");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.Saw("[dialog] 发现新版本")) << run.output;
        if (!c.installFile) {
            // The opener runs on its own; give it a moment to record the address.
            for (int i = 0; i < 100 && rig.OpenedUrls().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Comparing the whole list also rules out a second opening.
            EXPECT_EQ(rig.OpenedUrls(), std::vector<std::string>{"https://example.com/app"});
            EXPECT_TRUE(rig.ContentRequests().empty());
            continue;
        }
        // Works in both directions: the error dialog must appear in the damaged case and must be
        // absent from the intact one.
        EXPECT_EQ(run.Saw("[dialog] 验证安装包[app.apk]异常，点击确定重试"), c.crcErrorFirst)
            << run.output;
        EXPECT_TRUE(run.SawInOrder({"验证成功，开始安装", "[install] " + rig.writable().string()}))
            << run.output;
        // Builds a list of one or two equal entries. The damaged download is answered with status
        // 200 too, so only the CRC check can reveal it.
        EXPECT_EQ(rig.ContentRequests(),
                  std::vector<std::string>(c.crcErrorFirst ? 2 : 1, "/installer/app.apk 200"));
        EXPECT_EQ(rig.Read("writable/temp.apk"), apk);
        EXPECT_TRUE(rig.OpenedUrls().empty());
    }
}

// The package sits between two plain files, so the progress texts cover download and unpacking,
// and the damaged file comes last, after the other two have been processed.
TEST(StartupScenario, ResourceUpdateOfThreeFilesRetriesACrcErrorThenRestartsAndIsCurrent) {
    StartupRig rig;
    // The third file arrives damaged once; the retry repeats the whole version check.
    ASSERT_NO_FATAL_FAILURE(
        rig.StartContent(R"({"paths":{"/packages/extra.bin":[{"wrongBytes":true}]}})"));
    LoopbackPort gateway(true);
    nlohmann::json upgrade = rig.UpgradeAnswer();
    // Building an entry also puts the file on the server, so size, CRC and served bytes cannot
    // disagree. Both files are therefore in place before the entrance starts.
    auto file = [&](const std::string& name, const std::string& bytes) {
        return nlohmann::json{{"size", bytes.size()},
                              {"urlPath", rig.ContentUrl()},
                              {"path", "packages/"},
                              {"name", name},
                              {"crc", rig.Serve("packages/" + name, bytes)},
                              {"isCfg", 0}};
    };
    // Copied out first because the next statement replaces the list it comes from.
    const nlohmann::json package = upgrade["resDatas"][0];
    upgrade["resDatas"] = {file("notes.bin", std::string(3000, 'n')), package,
                           file("extra.bin", std::string(5000, 'e'))};
    // The upgrade answer is listed twice, for the first attempt and for the check repeated after
    // the CRC error. The current answer then serves the restarted host.
    rig.StartEntrance(
        {{"version", {{{"data", upgrade}}, {{"data", upgrade}}, {{"data", rig.CurrentAnswer()}}}},
         {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});

    // The one button press confirms the error dialog and so starts the retry. The progress values
    // checked below rise by 23 for each finished file: 33, 56, 79.
    const HostRun run = rig.Run(kToLogin, std::string("0 button ") + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 70 percent shared by three files: 23 each; unpacking the second file aims at 54.
    EXPECT_TRUE(run.SawInOrder(
        {"ChangeProgress:正在加载资源中(1/3)", "资源处理完成(1/3), progress:33",
         "ChangeProgress:资源解压中(2/3), progress:54", "资源处理完成(2/3), progress:56",
         "[dialog] 验证资源[extra.bin]异常，点击确定重试", "资源处理完成(3/3), progress:79",
         "全部资源处理完成", "RestartApp", kLoginLoaded}))
        << run.output;
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 3u);
    const auto downloads = rig.ContentRequests();
    // The damaged transfer and the good one both count, since each was answered with 200.
    EXPECT_EQ(CountContaining(downloads, "/packages/extra.bin 200"), 2);
    EXPECT_TRUE(rig.Read("writable/res_crc.txt").size() > 0);
}

}  // namespace
}  // namespace e2e
