#pragma once
// GamesCfg: the fixed answers of one game variant (tag, name, channel, skin, sub-games, store and
// analytics identifiers, entrance servers). Every query takes no argument; the three server
// queries build a new EntranceConfig on each call, every other query returns a text.
//
// Implementations hold no state of their own (family values come from the deployment
// settings). NOT thread safe: the server queries reach the platform bridge (main thread).

#include <string>

#include "host/config/EntranceConfig.h"

namespace host {

class GamesCfg {
public:
    virtual ~GamesCfg() = default;

    virtual std::string getGameTag() = 0;
    virtual std::string getGameName() = 0;
    virtual std::string getPlatformTag() = 0;
    virtual std::string getContainSubGame() = 0;
    virtual std::string getSkinTag() = 0;
    virtual std::string getIconName() = 0;
    virtual std::string getModulesSkinTag() = 0;
    virtual EntranceConfig getReleaseServerCfg() = 0;
    virtual EntranceConfig getPreDeployServerCfg() = 0;
    virtual EntranceConfig getDeployServerCfg() = 0;
    virtual std::string getBundleId() = 0;
    virtual std::string getIosTeamId() = 0;
    virtual std::string getWechatAppId() = 0;
    virtual std::string getWechatAppLinks() = 0;
    virtual std::string getAlipayAppId() = 0;
    virtual std::string getUrlNotice() = 0;
    virtual std::string getUrlUserService() = 0;
    virtual std::string getUrlUserPrivacy() = 0;
    virtual std::string getUmengAppkey() = 0;
    virtual std::string getUmengSecret() = 0;
    virtual std::string getServerUrl() = 0;
    virtual std::string getRangersAppId() = 0;
};

}  // namespace host
