/*
 * Gathers configuration values and device facts into two named requests and posts them. The static
 * builders only collect fields and send nothing; the instance methods pass what a builder returns,
 * with the caller's callback, to WebHttpSender and hand back its routine handle. No state is kept
 * here between calls, so a request reflects the records and settings as they are when it is built.
 */
#include "host/upgrade/UpgradeNetHandle.h"

#include <algorithm>
#include <utility>

#include "host/config/GamesCfgUtil.h"
#include "host/core/GameMgr.h"
#include "host/platform/PlatformUtil.h"

namespace host {

namespace {

// Used by the version request only; GatewayRequest asks the platform directly. An empty run-mode
// id counts as not set and falls through to the platform's id.
std::string DeviceId() {
#if !defined(GAMEHOST_PLATFORM_ANDROID)
    // The desktop build stands for the editor: a device id set in the run mode wins.
    const std::string& runModeId = GameMgr::RunModeData().DeviceId;
    if (!runModeId.empty()) return runModeId;
#endif
    return PlatformUtil::Instance().getDeviceId();
}

}  // namespace

std::string UpgradeNetHandle::BuildText(const std::string& buildTicks) {
    if (buildTicks.empty()) return "0";
    // A stamp of one to four characters has nothing from position 4 on, and substr would throw for
    // one shorter than 4. Longer ones may yield fewer than 8 characters: "abcdef" gives "ef",
    // "abcdefghijklmn" gives "efghijkl".
    if (buildTicks.size() <= 4) return "";
    return buildTicks.substr(4, 8);
}

WebHttpRequestData UpgradeNetHandle::VersionRequest(const EntranceConfig& entrance,
                                                    const DynamicCfg& dynamicCfg) {
    auto& platform = PlatformUtil::Instance();
    WebHttpRequestData request("version");
    request.Add("clientVer", entrance.ClientVer);
    request.Add("resVer", dynamicCfg.ResVer);
    request.Add("dbVer", dynamicCfg.DbVer);
    request.Add("cfgVer", dynamicCfg.CfgVer);
    request.Add("platform", GameMgr::Instance().Platform);
    request.Add("channel", platform.getChannel());
    request.Add("deviceId", DeviceId());
    request.Add("imei", platform.getImei());
    request.Add("mac", platform.getLocalMac());
    request.Add("androidId", platform.getAndroidId());
    request.Add("productTag", GamesCfgUtil::Instance().getGameTag());
    std::string sha1 = platform.getPackageSha1();
    // remove only shifts the kept characters forward, so erase has to cut the leftover tail:
    // "AB:CD:EF" becomes "ABCDEF".
    sha1.erase(std::remove(sha1.begin(), sha1.end(), ':'), sha1.end());
    request.Add("sha1", sha1);
    request.Add("build", BuildText(GameMgr::Instance().BuildTicks));
    return request;
}

WebHttpRequestData UpgradeNetHandle::GatewayRequest(const DynamicCfg& dynamicCfg) {
    auto& platform = PlatformUtil::Instance();
    WebHttpRequestData request("gateway");
    request.Add("tag", dynamicCfg.GatewayServer.Tag);
    request.Add("deviceId", platform.getDeviceId());
    request.Add("sha1", platform.getPackageSha1());
    return request;
}

engine::RoutineHandle UpgradeNetHandle::RequestVersion(const EntranceConfig& entrance,
                                                       const DynamicCfg& dynamicCfg,
                                                       WebHttpSender::ResponseCallback callback) {
    return WebHttpSender::SendNet(VersionRequest(entrance, dynamicCfg), std::move(callback));
}

engine::RoutineHandle UpgradeNetHandle::RequestGateway(const DynamicCfg& dynamicCfg,
                                                       WebHttpSender::ResponseCallback callback) {
    return WebHttpSender::SendNet(GatewayRequest(dynamicCfg), std::move(callback));
}

}  // namespace host
