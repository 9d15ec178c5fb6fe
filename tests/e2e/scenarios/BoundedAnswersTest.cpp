// gamehost against an entrance server whose answer is far larger than any real one: the host
// ends that transfer at its cap, reports the failed version check like a lost connection, stays
// responsive (the retry dialog is pressed and the next answer gets it to the login scene) and
// exits cleanly, with a short log.

#include <gtest/gtest.h>

#include <string>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

TEST(StartupScenario, HugeEntranceAnswerFailsItsRequestAndTheRetrySucceeds) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    LoopbackPort gateway(true);
    // 64 MiB, announced; then the same without a Content-Length; then the usual fresh install:
    // the upgrade, a restart, a current answer.
    rig.StartEntrance({{"version",
                        {{{"bodyBytes", 64 << 20}},
                         {{"bodyBytes", 64 << 20}, {"chunked", true}},
                         {{"data", rig.UpgradeAnswer()}},
                         {{"data", rig.CurrentAnswer()}}}},
                       {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
    const std::string retry = "网络连接失败或连接超时，请重试。";
    // The second press waits for the second dialog.
    const HostRun run =
        rig.Run(kToLogin, std::string("0 button ") + kPopSure + "\n0.5 button " + kPopSure + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output.substr(0, 20000);
    EXPECT_TRUE(run.SawInOrder({"Response body exceeds 1048576 bytes", "[dialog] " + retry,
                                "Response body exceeds 1048576 bytes", "[dialog] " + retry,
                                "RestartApp", kLoginLoaded}))
        << run.output.substr(0, 20000);
    EXPECT_EQ(rig.EntranceRequests(0, "version").size(), 4u);
    // Nothing of the two bodies reached the output beyond a few lines.
    EXPECT_LT(run.output.size(), 1u << 20);
}

}  // namespace
}  // namespace e2e
