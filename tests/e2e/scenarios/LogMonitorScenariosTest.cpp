// gamehost on the sample game with hostdev monitor: the entrance's version answer names the
// monitor and the host's lines and the name its script sets reach it; a debug path sent by the
// monitor makes the host run a developer's changed module.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/scenarios/StartupRig.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace e2e {
namespace {

using testing_support::ChildProcess;

// Port 0 leaves the choice of a free port to the system, so the caller reads the real one with
// WaitForListeningPort before giving it to a host. Entries in `extra` follow the fixed arguments.
// The output file has a fixed name, so each monitor needs a `dir` of its own.
std::unique_ptr<ChildProcess> StartMonitor(const testing_support::TempDir& dir,
                                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {HOSTDEV_PATH, "monitor", "--port", "0", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(args, (dir / "monitor.txt").string());
}

TEST(LogMonitorScenario, VersionAnswerNamesTheMonitorAndTheHostsLinesAndNameReachIt) {
    testing_support::TempDir dir;
    auto monitor = StartMonitor(dir);
    const int port = monitor->WaitForListeningPort();
    ASSERT_GT(port, 0) << monitor->Output();

    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    LoopbackPort gateway(true);
    nlohmann::json upgrade = rig.UpgradeAnswer();
    nlohmann::json current = rig.CurrentAnswer();
    // Both answers carry the monitor's address because the host asks for the version twice here:
    // once before the upgrade and once after its restart.
    for (nlohmann::json* answer : {&upgrade, &current}) {
        (*answer)["ip"] = "127.0.0.1";
        (*answer)["port"] = port;
    }
    rig.StartEntrance({{"version", {{{"data", upgrade}}, {{"data", current}}}},
                       {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
    // No scene argument is passed, so Run stops the host as soon as this text appears. The client
    // project is packaged with version 1, so seeing version 2 also shows that the upgrade was
    // applied.
    const HostRun run = rig.Run({}, "", "content version 2");
    ASSERT_TRUE(run.Saw("content version 2")) << run.output;

    // The monitor is a separate process and may print the name after the host has ended, hence the
    // wait instead of a plain search.
    EXPECT_TRUE(
        monitor->WaitForOutput(R"("kind":"name","name":"sample game")", std::chrono::seconds(10)))
        << monitor->Output();
    // Stopping first means the text read below is the monitor's complete output, up to its exit.
    EXPECT_EQ(monitor->Stop(), 0);
    const std::string out = monitor->Output();
    EXPECT_NE(out.find(R"("kind":"log")"), std::string::npos);
    EXPECT_NE(out.find(R"(summary: host )"), std::string::npos);
    EXPECT_NE(out.find(R"("sample game" 127.0.0.1:)"), std::string::npos) << out;
}

TEST(LogMonitorScenario, DebugPathMakesTheHostRunTheDevelopersChangedModule) {
    testing_support::TempDir dir;
    // A developer's copy of the sample scripts, loose, with the content module changed.
    const std::filesystem::path assets = testing_support::SourceDir() / "samples/game/assets";
    const std::filesystem::path modular = dir / "dev/Modular";
    std::filesystem::create_directories(modular);
    std::filesystem::copy_file(assets / "lua/main.lua", modular / "main.lua");
    std::filesystem::copy_file(assets / "config/ItemConfigEntity.lua",
                               modular / "ItemConfigEntity.lua");
    // The number 77 tells this copy apart from the served content, which reports version 2.
    dir.Write("dev/Modular/content.lua", "return {version = 77}\n");

    auto monitor = StartMonitor(dir, {"--debug-path", (dir / "dev").string()});
    const int port = monitor->WaitForListeningPort();
    ASSERT_GT(port, 0) << monitor->Output();

    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    // The version answer in this test names no monitor, so the host learns the port from
    // settings.toml. StartEntrance below rewrites that file but keeps the port stored here.
    rig.UseMonitor(port);
    LoopbackPort gateway(true);
    rig.StartEntrance({{"version", {{{"data", rig.CurrentAnswer()}}}},
                       {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
    // The stop text leaves out the number, so a host that runs the wrong module still ends the run
    // promptly and fails on the expectation below.
    const HostRun run = rig.Run({}, "", "content version");
    EXPECT_TRUE(run.Saw("sample: main(LOGIN), content version 77")) << run.output;
    EXPECT_TRUE(run.Saw("DebugPath:" + (dir / "dev").string())) << run.output;
}

}  // namespace
}  // namespace e2e
