/*
 * Builds entrance records and picks a URL from them. The Gen methods ask the selected variant
 * through GamesCfgUtil, and a variant such as GameFamily comes back to FromPlatform with its URLs,
 * which AddServer appends.
 */
#include "host/config/EntranceConfig.h"

#include "host/config/GamesCfgUtil.h"
#include "host/logging/_l.h"
#include "host/platform/PlatformUtil.h"

namespace host {

EntranceConfig EntranceConfig::GenRelease() {
    return GamesCfgUtil::Instance().getReleaseServerCfg();
}

EntranceConfig EntranceConfig::GenPreDeploy() {
    return GamesCfgUtil::Instance().getPreDeployServerCfg();
}

EntranceConfig EntranceConfig::GenDeploy() {
    return GamesCfgUtil::Instance().getDeployServerCfg();
}

EntranceConfig EntranceConfig::FromPlatform(const std::vector<std::string>& urls) {
    EntranceConfig config;
    config.ClientVer = PlatformUtil::Instance().getVersionCode();
    config.ClientVerStr = PlatformUtil::Instance().getVersionName();
    config.ResVer = 0;
    config.AddServer(urls);
    return config;
}

// Appends without looking for duplicates, so a URL given twice takes two attempts.
void EntranceConfig::AddServer(std::initializer_list<std::string> args) {
    UpgradeServers.insert(UpgradeServers.end(), args.begin(), args.end());
}

void EntranceConfig::AddServer(const std::vector<std::string>& args) {
    UpgradeServers.insert(UpgradeServers.end(), args.begin(), args.end());
}

std::string EntranceConfig::GetUrl(int index) const {
    _l::l("get url:{0}", index);
    // This test comes first because the fallback to index 0 needs at least one entry. With three
    // URLs, index 2 gives the third and index 3 the first again.
    if (UpgradeServers.empty()) return "";
    // A negative index would read outside the list; it falls back like a too large one.
    if (index < 0 || static_cast<std::size_t>(index) >= UpgradeServers.size()) index = 0;
    return UpgradeServers[static_cast<std::size_t>(index)];
}

}  // namespace host
