// gamehost --watch on a client in the loose-file run mode: a Lua module edited while the host
// runs is loaded again and the scripts see the new version without a restart.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/scenarios/StartupRig.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMain = R"lua(
function appInit() end
function main(sceneType)
    LuaCall.Log("watch: main " .. sceneType .. " " .. require("greeting").text)
end
function onHotReload(name)
    LuaCall.Log("watch: reloaded " .. name .. " " .. require(name).text)
end
)lua";

TEST(HotReload, ModuleEditedWhileRunningIsReloadedWithoutARestart) {
    StartupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartContent());
    LoopbackPort gateway{true};
    rig.StartEntrance({{"version", {{{"data", rig.CurrentAnswer()}}}},
                       {"gateway", {{{"data", StartupRig::GatewayAnswer(gateway.port())}}}}});
    rig.Write("run/Library/runMode.dat", R"({"ResourceMode":"FileSystem","ConfigType":"Local"})");
    const std::string modular = "project/HostClient/Assets/Modular/";
    rig.Write(modular + "main.lua", kMain);
    rig.Write(modular + "greeting.lua", "return {text = 'one'}");

    const auto host = rig.Launch({"--watch"});
    ASSERT_TRUE(host->WaitForOutput("watch: main LOGIN one", 60s)) << host->Output();
    rig.Write(modular + "greeting.lua", "return {text = 'two'}");
    ASSERT_TRUE(host->WaitForOutput("watch: reloaded greeting two", 20s)) << host->Output();
    // A broken save keeps the running module; the next good one replaces it.
    rig.Write(modular + "greeting.lua", "return {text = ");
    ASSERT_TRUE(host->WaitForOutput("greeting failed to load; the previous module stays", 20s))
        << host->Output();
    rig.Write(modular + "greeting.lua", "return {text = 'three'}");
    ASSERT_TRUE(host->WaitForOutput("watch: reloaded greeting three", 20s)) << host->Output();
    EXPECT_EQ(host->Stop(), 0) << host->Output();
}

}  // namespace
}  // namespace e2e
